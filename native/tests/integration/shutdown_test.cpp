// Closing the window while other threads are still talking to the
// application: events posted after the layer is gone are refused, never
// delivered into freed memory. Run under AddressSanitizer by scripts/test.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/application.h"

#include "harness.h"

namespace zt::testing {
namespace {

class Shutdown : public AppTest {};

TEST_F(Shutdown, EventsFromOtherThreadsDuringAndAfterCloseAreRefusedSafely) {
  start_app();
  auto listened = shell("await window.__ZENTILE__.listen('zt-spam', () => {}); return true;");
  ASSERT_TRUE(listened.ok()) << listened.error();

  // Another thread holds the application handle, as the bridge thread does,
  // and keeps emitting while the window closes and the layer is destroyed.
  AppHandle app = layer().app_handle();
  std::atomic<bool> stop{false};
  std::atomic<long> accepted{0}, refused{0};
  std::thread sender([&] {
    const std::string payload(4096, 'p');
    while (!stop) {
      if (app.emit("zt-spam", payload).ok()) {
        ++accepted;
      } else {
        ++refused;
      }
    }
  });
  // And a browser extension keeps posting tab lists to the bridge.
  const std::uint16_t port = m_services->bridge_port();
  ASSERT_NE(port, 0);
  std::atomic<long> answered{0};
  std::thread poster([&] {
    while (!stop) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(port);
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string request = "POST /tabs HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n\r\n[]";
        for (int i = 0; i < 20 && !stop; ++i) {  // keep-alive: several posts per connection
          if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) break;
          char buf[256];
          if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
          ++answered;
        }
      }
      ::close(fd);
    }
  });
  ASSERT_TRUE(wait_until([&] { return accepted > 200 && answered > 20; }));
  layer().quit();
  pump_for(50);
  m_layer.reset();
  // Queued deliveries of the dead layer are dropped when the loop runs again.
  const long refused_at_close = refused;
  pump_for(200);
  ASSERT_TRUE(wait_until([&] { return refused > refused_at_close + 100; }, 5000));
  m_services->stop();  // what the application does once its loop has ended
  stop = true;
  sender.join();
  poster.join();
  EXPECT_GT(refused.load(), 0);
}

class AppPhase : public AppTest {
 public:
  void TestBody() override {}
};

// The processes whose parent is `pid`.
std::vector<int> children_of(int pid) {
  std::vector<int> out;
  DIR* proc = ::opendir("/proc");
  if (!proc) return out;
  while (dirent* e = ::readdir(proc)) {
    int child = std::atoi(e->d_name);
    if (child <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string line;
    std::getline(stat, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == pid) out.push_back(child);
  }
  ::closedir(proc);
  return out;
}

bool alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  return close != std::string::npos && line.size() > close + 2 && line[close + 2] != 'Z';
}

// The application as it runs for real (its own event loop and signal
// handling); once the shell has stored a change, the process is sent SIGTERM.
int term_write_phase() {
  AppPhase p;
  p.m_profile = std::getenv("ZT_ITEST_PROFILE");
  p.m_keep_profile = true;
  p.SetUp();
  auto config = build_config(embedded_shell_files(), window_icon_rgba());
  if (!config.ok()) return 2;
  p.m_config = std::make_unique<AppConfig>(std::move(config.value()));
  p.m_config->bridge_port = 0;
  p.m_layer = create_window_layer();
  p.m_services = register_application(*p.m_layer, *p.m_config);
  bool sent = false;
  auto tick = [&]() -> bool {
    WebKitWebView* shell = p.view("main");
    if (!shell || sent) return !sent;
    auto ready = eval_js(shell, "return typeof window.__ZENTILE__ === 'object' && document.readyState === 'complete';",
                         nullptr, 2000);
    if (!ready.ok() || ready.value() != "true") return true;
    if (!p.layer().has_webview("wv-term__a")) {
      (void)p.layer().create_webview({"wv-term__a", "data:text/html,<title>t</title>", 0, 60, 100, 100, false, {}, {}});
    }
    if (children_of(::getpid()).size() < 2) return true;  // the shell's and the page's engine processes
    auto wrote = eval_js(shell, "localStorage.setItem('zt-term-probe', 'written-just-before-sigterm'); return true;");
    if (!wrote.ok()) return true;
    std::printf("PHASE-CHILDREN");
    for (int c : children_of(::getpid())) std::printf(" %d", c);
    std::printf("\n");
    std::fflush(stdout);
    sent = true;
    ::kill(::getpid(), SIGTERM);
    return false;
  };
  g_timeout_add(
      100,
      [](gpointer data) -> gboolean {
        return (*static_cast<decltype(tick)*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      &tick);
  auto ran = p.m_layer->run(*p.m_config);
  std::printf("PHASE-RESULT %s\n", ran.ok() && sent ? "quit-normally" : "failed");
  std::fflush(stdout);
  p.m_layer.reset();
  p.TearDown();
  return ran.ok() && sent ? 0 : 3;
}

int term_read_phase() {
  AppPhase p;
  p.m_profile = std::getenv("ZT_ITEST_PROFILE");
  p.m_keep_profile = true;
  p.SetUp();
  p.start_app();
  if (::testing::Test::HasFailure()) return 2;
  auto r = p.shell("return localStorage.getItem('zt-term-probe');");
  std::printf("PHASE-READ %s\n", r.ok() ? r.value().c_str() : r.error().c_str());
  std::fflush(stdout);
  p.TearDown();
  return 0;
}

const bool kTermWrite = register_phase("term-write", term_write_phase);
const bool kTermRead = register_phase("term-read", term_read_phase);

TEST_F(Shutdown, SigtermEndsTheApplicationCleanlyAndKeepsTheLastChange) {
  std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir()};
  std::string out;
  ASSERT_EQ(run_phase("term-write", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-RESULT quit-normally"), std::string::npos) << out;
  auto at = out.find("PHASE-CHILDREN");
  ASSERT_NE(at, std::string::npos) << out;
  std::istringstream pids(out.substr(at + 14, out.find('\n', at) - at - 14));
  std::vector<int> children;
  for (int pid; pids >> pid;) children.push_back(pid);
  ASSERT_GE(children.size(), 2u) << out;
  // No engine process outlives the application.
  for (int pid : children) {
    EXPECT_TRUE(wait_until([&] { return !alive(pid); }, 10000)) << "process " << pid << " survived";
  }
  ASSERT_EQ(run_phase("term-read", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-READ \"written-just-before-sigterm\""), std::string::npos) << out;
}

}  // namespace
}  // namespace zt::testing
