// The bridge inside the running application: its sockets stay in the
// application's own process (the engine's helper processes never inherit
// them), and it keeps serving requests while pages run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "harness.h"
#include "tests/support/port_holders.h"

namespace zt::testing {
namespace {

// A kept-alive client that has posted one tab list and stays connected.
class KeptAliveClient {
 public:
  explicit KeptAliveClient(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    const std::string body = "[]";
    const std::string request =
        "POST /tabs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    ::send(m_fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[512];
    ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
    if (n > 0) m_answer.assign(buf, static_cast<std::size_t>(n));
  }
  ~KeptAliveClient() {
    if (m_fd >= 0) ::close(m_fd);
  }
  const std::string& answer() const { return m_answer; }

 private:
  int m_fd = -1;
  std::string m_answer;
};

class BridgeInApp : public AppTest {};

TEST_F(BridgeInApp, OnlyTheApplicationsOwnProcessHoldsTheBridgesSockets) {
  start_app();
  const std::uint16_t port = m_services->bridge_port();
  ASSERT_NE(port, 0) << "the bridge did not bind";
  // A page running: the engine has started its web process for it.
  ASSERT_TRUE(
      layer().create_webview({"wv-port__a", "data:text/html,<title>up</title>", 0, 60, 100, 100, false, {}, {}}).ok());
  ASSERT_TRUE(wait_until([&] {
    const char* t = view("wv-port__a") ? webkit_web_view_get_title(view("wv-port__a")) : nullptr;
    return t && std::string(t) == "up";
  }));
  KeptAliveClient client(port);
  ASSERT_NE(client.answer().find("200 OK"), std::string::npos) << client.answer();

  const std::set<std::string> inodes = zt::test::socket_inodes_on_port(port);
  ASSERT_GE(inodes.size(), 2u) << "the listener and the accepted connection";
  EXPECT_EQ(zt::test::processes_holding(inodes), std::set<pid_t>{::getpid()});
}

// The shell posts its log lines to this run's bridge wherever it listens: it
// learns the port from the host, and its document's policy lets it connect there.
TEST_F(BridgeInApp, TheShellReachesTheBridgeOfItsRun) {
  start_app();
  const std::uint16_t port = m_services->bridge_port();
  ASSERT_NE(port, 0) << "the bridge did not bind";
  auto r = shell(R"js(
    const log = await import('/modules/log.js');
    await log.cargarTokenPuente();
    const url = `http://127.0.0.1:${log.PUERTO_PUENTE}/log?t=${log.ZT_BRIDGE_TOKEN}`;
    const status = await fetch(url, {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: 'prueba'})
                       .then((res) => res.status, (e) => String(e));
    return {port: log.PUERTO_PUENTE, status};
  )js");
  ASSERT_TRUE(r.ok()) << r.error();
  const nlohmann::json v = nlohmann::json::parse(r.value());
  EXPECT_EQ(v["port"], port);
  EXPECT_EQ(v["status"], 200) << v.dump();
}

}  // namespace
}  // namespace zt::testing
