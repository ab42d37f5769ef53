// Popup, address and download hooks of child web views on the real layer,
// and the narrow channel through which the host's scripts in a page reach
// the event bus.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;
using Event = std::pair<std::string, std::string>;
using Events = std::vector<Event>;

// Answers each path with fixed raw bytes, then closes the connection. A
// response marked `cut` is held open after its bytes until cut() is called,
// and then the connection is reset: a transfer broken half-way.
class RawServer {
 public:
  RawServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0) {
      ADD_FAILURE() << "raw server cannot listen";
      return;
    }
    socklen_t len = sizeof addr;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = ntohs(addr.sin_port);
    m_thread = std::thread([this] { serve(); });
  }
  ~RawServer() {
    m_stop = true;
    cut();
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    if (m_thread.joinable()) m_thread.join();
  }
  void set(const std::string& path, std::string raw, bool cut = false) {
    std::lock_guard lock(m_mutex);
    m_responses[path] = {std::move(raw), cut};
  }
  void cut() {
    std::lock_guard lock(m_mutex);
    m_cut = true;
    m_cv.notify_all();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  void serve() {
    while (!m_stop) {
      int client = ::accept(m_fd, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buf[2048];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) break;
        request.append(buf, static_cast<std::size_t>(n));
      }
      std::string path;
      std::istringstream(request) >> path >> path;
      std::pair<std::string, bool> response{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
                                            false};
      {
        std::lock_guard lock(m_mutex);
        if (auto it = m_responses.find(path); it != m_responses.end()) response = it->second;
      }
      ::send(client, response.first.data(), response.first.size(), MSG_NOSIGNAL);
      if (response.second) {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [&] { return m_cut; });
        linger reset{1, 0};  // close with a reset, not an orderly end
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      } else {
        ::shutdown(client, SHUT_RDWR);
      }
      ::close(client);
    }
  }

  int m_fd = -1, m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_cut = false;
  std::map<std::string, std::pair<std::string, bool>> m_responses;
};

std::string attachment(const std::string& filename, const std::string& body, std::size_t declared_length) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
         "attachment; "
         "filename=\"" +
         filename + "\"\r\nContent-Length: " + std::to_string(declared_length) + "\r\nConnection: close\r\n\r\n" + body;
}

class Hooks : public AppTest {
 protected:
  static constexpr const char* kView = "wv-hooks__a";

  void SetUp() override {
    AppTest::SetUp();
    // Downloads go to the user's download folder: give the test its own.
    m_downloads = profile_dir() + "/descargas";
    std::filesystem::create_directories(profile_dir() + "/config");
    std::ofstream(profile_dir() + "/config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << m_downloads << "\"\n";
    g_reload_user_special_dirs_cache();

    start_app();
    layer().app_handle().bus().listen(
        "*", [this](const std::string& e, const std::string& p) { m_events.emplace_back(e, p); });
    m_pages.set_page("/page", "text/html",
                     "<!doctype html><title>hooks</title><style>body{margin:0}#blank{display:block;width:200px;"
                     "height:100px}</style><a id=blank href='/popup-target' target=_blank>x</a>");
    m_pages.set_page("/marker", "text/html", "<!doctype html><title>marker</title>");
    m_pages.set_page("/auto", "text/html",
                     "<!doctype html><title>auto</title><script>window.open('/by-itself')</script>");
    ASSERT_TRUE(layer().create_webview({kView, m_pages.url("/page"), 0, 60, 300, 200, false, {}, {}}).ok());
    // The view starts on an empty document that is complete at once: wait for the page itself.
    ASSERT_TRUE(wait_until(
        [&] { return page("return document.readyState === 'complete' && location.pathname === '/page'") == "true"; }));
  }

  // Runs a script as the page's own code and answers its JSON value.
  std::string page(const std::string& body) {
    auto r = eval_js(view(kView), body);
    return r.ok() ? r.value() : "error: " + r.error();
  }

  void hook(const std::string& label = kView) {
    auto r = shell("return await window.__ZENTILE__.invoke('hook_popup', {label: " + json(label).dump() + "});");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r.value(), "null");
  }

  // Events whose name starts with `prefix`. Address reports of views other
  // than this test's are left out: the views that earlier tests' shells made
  // for popups may still report their pages here.
  Events named(const std::string& prefix) const {
    Events out;
    for (const auto& e : m_events) {
      if (!e.first.starts_with(prefix)) continue;
      if (e.first == "webview-url-changed" && !e.second.starts_with("wv-hooks__") &&
          !e.second.starts_with("wv-ghost__"))
        continue;
      out.push_back(e);
    }
    return out;
  }
  // Waits until `count` events whose name starts with `prefix` have arrived.
  bool await_events(const std::string& prefix, std::size_t count) {
    return wait_until([&] { return named(prefix).size() >= count; });
  }

  std::string downloaded(const std::string& name) { return m_downloads + "/" + name; }

  // The download events as (name, parsed payload); a payload that is not
  // JSON shows as its text.
  std::vector<std::pair<std::string, json>> downloads() const {
    std::vector<std::pair<std::string, json>> out;
    for (const auto& [event, payload] : named("descarga-")) {
      json parsed = json::parse(payload, nullptr, false);
      out.emplace_back(event, parsed.is_discarded() ? json(payload) : parsed);
    }
    return out;
  }
  static std::pair<std::string, json> started(const std::string& path, const std::string& url,
                                              const std::string& label = kView, bool had_document = true) {
    return {"descarga-iniciada", {{"ruta", path}, {"url", url}, {"label", label}, {"documento", had_document}}};
  }
  // This test's view's popup reports, parsed.
  std::vector<json> popups() const {
    std::vector<json> out;
    for (const auto& e : named("crear-minipantalla-popup")) {
      json p = json::parse(e.second, nullptr, false);
      // Views of earlier tests' shells may still report here.
      if (!p.is_object() || p.value("label", "") == kView) out.push_back(p);
    }
    return out;
  }
  static json popup(const std::string& url, bool gesture = false) {
    return {{"url", url}, {"label", kView}, {"gesto", gesture}, {"pestana", false}};
  }
  // A completed download carries its file's size.
  static std::pair<std::string, json> state(const std::string& path, const std::string& word, int bytes = -1) {
    json j{{"ruta", path}, {"estado", word}};
    if (bytes >= 0) j["bytes"] = bytes;
    return {"descarga-estado", j};
  }

  PageServer m_pages;
  std::string m_downloads;
  Events m_events;
};

TEST_F(Hooks, NewWindowsOpenNothingAndAreReportedWithTheirAddress) {
  hook();
  const std::string kPopup = "crear-minipantalla-popup";
  EXPECT_EQ(page("document.getElementById('blank').click(); return location.pathname"), "\"/page\"")
      << "a target=_blank link does not navigate the view either";
  ASSERT_TRUE(await_events(kPopup, 1));
  EXPECT_EQ(page("return window.open('/opened') === null"), "true") << "window.open yields no window";
  // Neither an empty address nor about:blank is reported; the marker that
  // follows shows that nothing came in between.
  EXPECT_EQ(page("return [window.open(), window.open(''), window.open('about:blank')].every((w) => "
                 "w === null)"),
            "true");
  EXPECT_EQ(page("return window.open('/marker') === null"), "true");
  ASSERT_TRUE(await_events(kPopup, 3));
  // The user's own click on the link follows a gesture; so does a script
  // that the host runs in the page (the ones above). A page's own script
  // opening a window as it loads does not.
  auto [ox, oy] = window_origin();
  // The click waits until the shell has placed the views of the popups'
  // panels, which changes what lies under the pointer.
  ASSERT_TRUE(shell("const w = await import('/modules/webviews.js'); await w.reconciliado(); return true;").ok());
  click_screen(ox + 100, oy + 60 + 50);
  ASSERT_TRUE(await_events(kPopup, 4)) << "the click opened nothing";
  page("location.href = '/auto'; return true");
  ASSERT_TRUE(await_events(kPopup, 5)) << "the page's own window.open was not reported";
  EXPECT_EQ(popups(), (std::vector<json>{popup(m_pages.url("/popup-target"), true), popup(m_pages.url("/opened"), true),
                                         popup(m_pages.url("/marker"), true), popup(m_pages.url("/popup-target"), true),
                                         popup(m_pages.url("/by-itself"))}));
}

TEST_F(Hooks, AddressChangesAreReportedWithTheLabel) {
  hook();
  // The shell's own view is never hooked, and asking says so.
  auto on_main =
      shell("return await window.__ZENTILE__.invoke('hook_popup', {label: 'main'}).then(() => 'ok', (e) => e);");
  ASSERT_TRUE(on_main.ok()) << on_main.error();
  EXPECT_NE(on_main.value(), "\"ok\"");
  const std::string kUrl = "webview-url-changed";
  ASSERT_TRUE(shell("history.replaceState(null, '', location.pathname + '#shell-moved'); return true;").ok());
  page("location.hash = 'frag'; return true");
  ASSERT_TRUE(await_events(kUrl, 1));
  page("history.pushState(null, '', '/pushed'); return true");
  ASSERT_TRUE(await_events(kUrl, 2));
  page("location.href = 'about:blank'; return true");
  ASSERT_TRUE(wait_until([&] { return page("return location.href") == "\"about:blank\""; }));
  page("location.href = " + json(m_pages.url("/marker")).dump() + "; return true");
  ASSERT_TRUE(await_events(kUrl, 3));
  const std::string prefix = std::string(kView) + ";";
  EXPECT_EQ(named(kUrl), (Events{{kUrl, prefix + m_pages.url("/page#frag")},
                                 {kUrl, prefix + m_pages.url("/pushed")},
                                 {kUrl, prefix + m_pages.url("/marker")}}));
}

TEST_F(Hooks, DownloadsReportTheirFileAndHowTheyEnded) {
  RawServer files;
  files.set("/file", attachment("a;b.txt", "hello", 5));
  // Enough bytes for the engine to take the response as a download, far from all.
  files.set("/cut", attachment("part.bin", std::string(8192, 'x'), 100000), /*cut=*/true);
  hook();

  page("location.href = " + json(files.url("/file")).dump() + "; return true");
  ASSERT_TRUE(await_events("descarga-", 2));
  // The same name again gets a free one beside the first.
  page("location.href = " + json(files.url("/file")).dump() + "; return true");
  ASSERT_TRUE(await_events("descarga-", 4));
  page("location.href = " + json(files.url("/cut")).dump() + "; return true");
  ASSERT_TRUE(await_events("descarga-", 5));
  files.cut();
  ASSERT_TRUE(await_events("descarga-", 6));
  // Nothing more arrives for the cut download (a failed download also finishes).
  page("window.open('/marker'); return true");
  ASSERT_TRUE(await_events("crear-minipantalla-popup", 1));

  // The ";" in the name travels as it is: each payload is one JSON object.
  const std::string first = downloaded("a;b.txt"), second = downloaded("a;b (1).txt");
  const std::string cut = downloaded("part.bin");
  EXPECT_EQ(downloads(), (decltype(downloads()){
                             started(first, files.url("/file")),
                             state(first, "completada", 5),
                             started(second, files.url("/file")),
                             state(second, "completada", 5),
                             started(cut, files.url("/cut")),
                             state(cut, "interrumpida"),
                         }));
  std::ifstream in(first);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "hello");
  EXPECT_TRUE(std::filesystem::exists(second));
  EXPECT_EQ(page("return location.pathname"), "\"/page\"") << "a download does not replace the page";
}

TEST_F(Hooks, ResponsesTheEngineCannotShowAreDownloaded) {
  // An archive served as what it is, without an attachment header: a browser
  // saves it; dropping it silently would lose the user's file.
  RawServer files;
  const std::string bytes("PK\x03\x04zt", 6);
  files.set("/archive.zip",
            "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: 6\r\n"
            "Connection: close\r\n\r\n" +
                bytes);
  hook();
  page("location.href = " + json(files.url("/archive.zip")).dump() + "; return true");
  ASSERT_TRUE(await_events("descarga-", 2));
  const std::string file = downloaded("archive.zip");
  EXPECT_EQ(downloads(),
            (decltype(downloads()){started(file, files.url("/archive.zip")), state(file, "completada", 6)}));
  std::ifstream in(file, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, bytes);
  EXPECT_EQ(page("return location.pathname"), "\"/page\"") << "the page stays where it was";
}

TEST_F(Hooks, PagesNeverReachTheShellsOriginOrItsStoredBoard) {
  // The user's stored board, as the shell keeps it.
  auto seeded = shell(R"js(
    localStorage.setItem('miniPantallasState', JSON.stringify([{id: 'p1', url: 'https://example.com/',
      nombre: 'kept', x: 700, y: 300, width: 520, height: 420, zoom: 1}]));
    return true;)js");
  ASSERT_TRUE(seeded.ok()) << seeded.error();
  const std::string kSnapshot = "return JSON.stringify(Object.entries(localStorage).sort());";
  auto before = shell(kSnapshot);
  ASSERT_TRUE(before.ok()) << before.error();

  // Every document the child view commits, and how many loads ended.
  struct Loads {
    std::vector<std::string> committed;
    int finished = 0;
  } loads;
  gulong handler = g_signal_connect(view(kView), "load-changed",
                                    G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
                                      auto* l = static_cast<Loads*>(data);
                                      if (event == WEBKIT_LOAD_FINISHED) ++l->finished;
                                      if (event != WEBKIT_LOAD_COMMITTED) return;
                                      const char* uri = webkit_web_view_get_uri(v);
                                      l->committed.push_back(uri ? uri : "");
                                    }),
                                    &loads);
  RawServer redirects;
  redirects.set("/to-shell",
                "HTTP/1.1 302 Found\r\nLocation: zentile://app/index.html\r\nContent-Length: 0\r\n"
                "Connection: close\r\n\r\n");
  hook();

  // A fetch, an iframe, a new window, a redirect and a plain navigation.
  EXPECT_EQ(page("return await fetch('zentile://app/index.html').then((r) => 'answered ' + r.status, () => 'refused')"),
            "\"refused\"");
  EXPECT_EQ(page(R"js(
    const f = document.createElement('iframe');
    f.src = 'ZENTILE://app/index.html';
    // A refused frame load may end without any event: wait a bounded while.
    const done = new Promise((r) => { f.onload = () => r('load'); f.onerror = () => r('error'); setTimeout(r, 1500); });
    document.body.append(f);
    await done;
    return window.open('zentile://app/index.html') === null;)js"),
            "true");
  // A redirect that is refused still ends its load.
  const int ended = loads.finished;
  page("location.href = " + json(redirects.url("/to-shell")).dump() + "; return true");
  ASSERT_TRUE(wait_until([&] { return loads.finished > ended; }));
  page("location.href = 'zentile://app/index.html'; return true");
  // The marker page loads after every attempt above has been decided.
  page("location.href = " + json(m_pages.url("/marker")).dump() + "; return true");
  ASSERT_TRUE(wait_until([&] { return page("return document.title") == "\"marker\""; }));
  g_signal_handler_disconnect(view(kView), handler);

  for (const auto& uri : loads.committed) EXPECT_FALSE(uri.starts_with("zentile:")) << uri;
  EXPECT_TRUE(named("crear-minipantalla-popup").empty()) << "the shell's own address is never offered as a popup";
  auto after = shell(kSnapshot);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after.value(), before.value()) << "the stored board changed";
  // And the host refuses to make a child of the shell's own address.
  EXPECT_FALSE(layer().create_webview({"wv-shell__a", "zentile://app/index.html", 0, 0, 10, 10, false, {}, {}}).ok());
}

TEST_F(Hooks, HookingTwiceReportsPopupsAndAddressesTwiceAndDownloadsOnce) {
  RawServer files;
  files.set("/file", attachment("twice.txt", "x", 1));
  hook();
  hook();
  page("window.open('/opened'); location.hash = 'again'; return true");
  ASSERT_TRUE(await_events("crear-minipantalla-popup", 2));
  ASSERT_TRUE(await_events("webview-url-changed", 2));
  page("location.href = " + json(files.url("/file")).dump() + "; return true");
  ASSERT_TRUE(await_events("descarga-", 2));
  // One more marker: no third report of anything, and no second report of
  // the download (downloads belong to the view, not to a hook set).
  page("window.open('/marker'); return true");
  ASSERT_TRUE(await_events("crear-minipantalla-popup", 4));
  pump_for(300);

  const json opened = popup(m_pages.url("/opened"), true), marker = popup(m_pages.url("/marker"), true);
  EXPECT_EQ(popups(), (std::vector<json>{opened, opened, marker, marker}));
  const Event moved{"webview-url-changed", std::string(kView) + ";" + m_pages.url("/page#again")};
  Events own_moves;
  for (const auto& e : named("webview-")) {
    if (e.second.starts_with(std::string(kView) + ";")) own_moves.push_back(e);
  }
  EXPECT_EQ(own_moves, (Events{moved, moved}));
  const std::string file = downloaded("twice.txt");
  EXPECT_EQ(downloads(), (decltype(downloads()){started(file, files.url("/file")), state(file, "completada", 1)}));
}

TEST_F(Hooks, DownloadsAreReportedFromAViewsCreationBeforeAnyHook) {
  // A popup to a download address becomes a new view whose first load is
  // the download: it starts long before the shell could ask for hooks.
  RawServer files;
  files.set("/get", attachment("report.csv", "a,b\n", 4));
  const std::string kGhost = "wv-ghost__a";
  ASSERT_TRUE(layer().create_webview({kGhost, files.url("/get"), 0, 300, 200, 100, false, {}, {}}).ok());
  ASSERT_TRUE(await_events("descarga-", 2));
  pump_for(300);
  const std::string file = downloaded("report.csv");
  EXPECT_EQ(downloads(),
            (decltype(downloads()){started(file, files.url("/get"), kGhost, false), state(file, "completada", 4)}));
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "a,b\n");
  // Only the ghost's own reports count: views of earlier tests' shells may
  // still report their pages here.
  for (const auto& [event, payload] : m_events) {
    const bool ghosts = payload.starts_with(kGhost + ";") || payload.find("\"label\":\"" + kGhost) != std::string::npos;
    EXPECT_FALSE(ghosts && (event.starts_with("crear-") || event.starts_with("webview-")))
        << "popups and addresses still wait for a hook: " << event << " " << payload;
  }
}

TEST_F(Hooks, OnlyTheHostsScriptsInAPageReachTheEventBusAndOnlyForEmitcrop) {
  // The page's own scripts see no channel at all.
  EXPECT_EQ(page("return typeof (window.webkit && window.webkit.messageHandlers && "
                 "window.webkit.messageHandlers.zentile)"),
            "\"undefined\"");

  // A script that the shell runs in the page emits a crop event.
  const std::string payload = R"({"id":"wv-hooks","x":10,"y":20,"width":30,"height":40})";
  const std::string js =
      "window.webkit.messageHandlers.zentile.postMessage(JSON.stringify({kind: 'invoke', cmd: "
      "'emitcrop', args: {event: 'webview-crop-event', payload: " +
      json(payload).dump() + "}}));";
  auto r = shell("return await window.__ZENTILE__.invoke('execute_webview_script', {label: " + json(kView).dump() +
                 ", js: " + json(js).dump() + "});");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(await_events("webview-crop-event", 1));
  EXPECT_EQ(named("webview-crop-event"), (Events{{"webview-crop-event", payload}}));

  // In that world, emitcrop answers null and checks the event name; every
  // other command is refused.
  auto in_world = [&](const std::string& message) {
    auto res = eval_js(view(kView),
                       "return await window.webkit.messageHandlers.zentile.postMessage(" + message +
                           ").then((v) => ['ok', v], (e) => ['refused', String(e && e.message || e)]);",
                       "zentile");
    return res.ok() ? json::parse(res.value()) : json("error: " + res.error());
  };
  EXPECT_EQ(in_world(R"(JSON.stringify({kind: 'invoke', cmd: 'emitcrop', args: {event: 'x-y', payload: 'p'}}))"),
            json({"ok", nullptr}));
  for (const char* message : {
           R"(JSON.stringify({kind: 'invoke', cmd: 'open_external_url', args: {url: 'https://example.com'}}))",
           R"(JSON.stringify({kind: 'invoke', cmd: 'set_webview_clip', args: {label: 'main'}}))",
           R"(JSON.stringify({kind: 'webview', op: 'close', label: 'main'}))",
           R"(JSON.stringify({kind: 'invoke', cmd: 'emitcrop', args: {event: 'bad name', payload: 'p'}}))",
           R"(JSON.stringify({kind: 'invoke', cmd: 'emitcrop', args: {event: 'x'}}))",
           R"('not json')",
       }) {
    SCOPED_TRACE(message);
    json answer = in_world(message);
    ASSERT_TRUE(answer.is_array()) << answer;
    EXPECT_EQ(answer[0], "refused") << answer;
  }
  ASSERT_TRUE(await_events("x-y", 1));
  EXPECT_EQ(named("x-y"), (Events{{"x-y", "p"}}));
}

}  // namespace
}  // namespace zt::testing
