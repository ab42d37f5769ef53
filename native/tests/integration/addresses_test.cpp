// Typed addresses on the real layer: a machine's address typed without a
// scheme into a panel's address bar opens over plain http; a failed load
// reaches the shell with a stable code, and the panel drops the previous
// page's title for the address's name.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

// A port of 127.0.0.1 that nothing listens on: bound by the system, then let go.
int closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

class Addresses : public AppTest {
 public:
  // The panel's page is loaded: its address and title as the page sees them.
  bool page_is(const std::string& label, const std::string& href) {
    auto r = eval_js(view(label), "return document.readyState === 'complete' && location.href");
    return r.ok() && r.value() == json(href).dump();
  }
  std::string panel_title(const std::string& id) {
    auto r = shell("return document.querySelector('#pantalla-" + id + " .panel-title')?.textContent ?? null;");
    return r.ok() ? r.value() : "error: " + r.error();
  }
  // A panel on the server's "/first" page ("First page"), loaded and named.
  void open_first(PageServer& server, std::string& id, std::string& label) {
    id = make_panel(server.url("/first"), 40, 80);
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(
        wait_until([&] { return !(label = label_of(id)).empty() && page_is(label, server.url("/first")); }, 30000));
    ASSERT_TRUE(wait_until([&] { return panel_title(id) == "\"First page\""; })) << panel_title(id);
  }
  // Types `text` into the panel's address bar as the user does: a click on
  // the title opens it, Enter goes.
  void type_address(const std::string& id, const std::string& text) {
    auto r = shell("const p = document.getElementById('pantalla-" + id +
                   "'); p.querySelector('.panel-title').click();"
                   "await new Promise((ok) => { const t = () => p.querySelector('.url-bar.activa') ? ok() :"
                   " setTimeout(t, 20); t(); });"
                   "const input = p.querySelector('.url-input'); input.value = " +
                   json(text).dump() +
                   ";"
                   "input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));"
                   "return true;");
    ASSERT_TRUE(r.ok()) << r.error();
  }
};

TEST_F(Addresses, AMachinesAddressTypedWithoutASchemeLoadsOverPlainHttp) {
  PageServer server;
  server.set_page("/first", "text/html", "<!doctype html><title>First page</title>");
  server.set_page("/inbox.html", "text/html", "<!doctype html><title>Inbox</title><p>local</p>");
  start_app();
  std::string id, label;
  ASSERT_NO_FATAL_FAILURE(open_first(server, id, label));

  // "127.0.0.1:<port>/inbox.html", as typed.
  const std::string typed = server.url("/inbox.html").substr(std::string("http://").size());
  type_address(id, typed);
  EXPECT_TRUE(wait_until([&] { return page_is(label, server.url("/inbox.html")); }, 20000))
      << "the plain http page loads in the same view";
  EXPECT_TRUE(wait_until([&] { return panel_title(id) == "\"Inbox\""; })) << panel_title(id);
  auto stored = shell("return (await import('/modules/state.js')).state.pantallas[0].url;");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), json(server.url("/inbox.html")).dump());
}

TEST_F(Addresses, AFailedLoadIsToldWithItsCodeAndThePanelDropsTheOldTitle) {
  PageServer server;
  server.set_page("/first", "text/html", "<!doctype html><title>First page</title>");
  start_app();
  std::string id, label;
  ASSERT_NO_FATAL_FAILURE(open_first(server, id, label));
  // What the shell hears of the view's failed loads.
  auto listen = shell("const h = await window.__ZENTILE__.webview.getByLabel(" + json(label).dump() +
                      "); window.__fallos = []; h.onLoadFailed((f) => window.__fallos.push(f)); return true;");
  ASSERT_TRUE(listen.ok()) << listen.error();
  auto failures = [&] {
    auto r = shell("return window.__fallos;");
    return r.ok() ? json::parse(r.value()) : json(r.error());
  };

  struct Row {
    const char* why;
    std::string host, path, code;
  };
  const std::string plain = server.url("").substr(std::string("http://").size());
  const Row rows[] = {
      {"nothing listens at the port", "127.0.0.1:" + std::to_string(closed_port()), "/", "refused"},
      {"the server speaks no TLS", plain, "/first", "tls"},
  };
  json want = json::array();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string url = "https://" + row.host + row.path;
    // The page's own navigation, as a link would make it.
    ASSERT_TRUE(eval_js(view(label), "location.href = " + json(url).dump() + "; return true;").ok());
    want.push_back({{"url", url}, {"code", row.code}});
    json got;
    EXPECT_TRUE(wait_until([&] { return (got = failures()).size() >= want.size(); }, 20000)) << got;
    EXPECT_EQ(got, want);
    // The previous page's title is gone: the panel shows the address's name
    // (a machine's whole host), and the engine's error page brings none.
    const std::string name = json(row.host).dump();
    EXPECT_TRUE(wait_until([&] { return panel_title(id) == name; }, 5000)) << panel_title(id);
    pump_for(300);
    EXPECT_EQ(panel_title(id), name);
  }
}

// A domain typed without a scheme tries https first and, when the secure
// connection cannot be made, loads its http address in the same view. The
// name resolves nowhere: every load goes through a proxy of the test's own
// (the page server), which accepts the tunnel to port 443 and closes it,
// so the TLS handshake fails, and answers the plain request with a page.
TEST_F(Addresses, ADomainTypedWithoutASchemeFallsBackToHttpWhenTheSecureConnectionFails) {
  PageServer server;
  server.set_page("/first", "text/html", "<!doctype html><title>First page</title>");
  server.set_page("fallback.example:443", "text/plain", "");
  server.set_page("http://fallback.example/inbox", "text/html", "<!doctype html><title>Plain inbox</title>");
  start_app();
  std::string id, label;
  ASSERT_NO_FATAL_FAILURE(open_first(server, id, label));

  WebKitWebsiteDataManager* data =
      webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view(label)));
  WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(server.url("").c_str(), nullptr);
  webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
  webkit_network_proxy_settings_free(proxy);

  type_address(id, "fallback.example/inbox");
  EXPECT_TRUE(wait_until([&] { return page_is(label, "http://fallback.example/inbox"); }, 20000))
      << "the plain page loads in the same view";
  EXPECT_TRUE(wait_until([&] { return panel_title(id) == "\"Plain inbox\""; })) << panel_title(id);
  auto stored = shell("return (await import('/modules/state.js')).state.pantallas[0].url;");
  ASSERT_TRUE(stored.ok()) << stored.error();
  EXPECT_EQ(stored.value(), "\"http://fallback.example/inbox\"");
}

}  // namespace
}  // namespace zt::testing
