// Containers on the real layer: views of one site in two containers are
// signed in as two people, keep it over a restart, never share a web process,
// and the default container sees neither; removing a container deletes its
// browsing data and only that.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "core/shell_channel.h"
#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A site with accounts: /login?user=X sets a session cookie kept for a day
// and goes to /, which names the signed-in user in its title.
std::string login_site(const std::string& request) {
  std::string path = "/";
  if (auto sp = request.find(' '); sp != std::string::npos) {
    path = request.substr(sp + 1, request.find(' ', sp + 1) - sp - 1);
  }
  const std::string common = "Cache-Control: no-store\r\nConnection: close\r\n";
  if (path.starts_with("/login?user=")) {
    const std::string user = path.substr(12);
    return "HTTP/1.1 302 Found\r\nSet-Cookie: session=" + user + "; Path=/; Max-Age=86400\r\nLocation: /\r\n" + common +
           "Content-Length: 0\r\n\r\n";
  }
  std::string user;
  for (std::istringstream lines(request); std::getline(lines, path);) {
    if (!path.starts_with("Cookie:")) continue;
    if (auto at = path.find("session="); at != std::string::npos) {
      user = path.substr(at + 8, path.find_first_of("; \r", at + 8) - at - 8);
    }
  }
  const std::string body = "<!doctype html><title>" + (user.empty() ? "signed out" : "user " + user) + "</title>";
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + common + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class Containers : public AppTest {
 public:
  Containers() { m_site.set_responder(login_site); }
  // A view of the login site in a container ("": the default one).
  void open(const std::string& label, const std::string& path, const std::string& container) {
    auto made = layer().create_webview({label, m_site.url(path), 0, 60, 300, 200, false, {}, container});
    ASSERT_TRUE(made.ok()) << made.error();
  }
  std::string title(const std::string& label) {
    WebKitWebView* v = view(label);
    const char* t = v ? webkit_web_view_get_title(v) : nullptr;
    return t ? t : "";
  }
  // The view shows the page of `/` for `user` ("": signed out).
  ::testing::AssertionResult shows(const std::string& label, const std::string& user) {
    const std::string want = user.empty() ? "signed out" : "user " + user;
    if (wait_until([&] { return title(label) == want; })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << label << " shows \"" << title(label) << "\", not \"" << want << "\"";
  }
  // Two users signed in, each in a container of their own.
  void sign_in_both() {
    ASSERT_NO_FATAL_FAILURE(open("wv-alice", "/login?user=alice", "c-alice"));
    ASSERT_NO_FATAL_FAILURE(open("wv-bob", "/login?user=bob", "c-bob"));
    ASSERT_TRUE(shows("wv-alice", "alice"));
    ASSERT_TRUE(shows("wv-bob", "bob"));
  }
  // The shell's call of a command: "ok" or the error's text.
  std::string invoke(const std::string& command, const json& args) {
    auto r = shell("return await window.__ZENTILE__.invoke(" + json(command).dump() + ", " + args.dump() +
                   ").then(() => 'ok', (e) => String(e instanceof Error ? e.message : e));");
    if (!r.ok()) return "script failed: " + r.error();
    return json::parse(r.value()).get<std::string>();
  }
  fs::path data_folder(const std::string& container) const {
    return fs::path(profile_dir()) / "data/com.zentile.app/containers" / container;
  }
  fs::path cache_folder(const std::string& container) const {
    return fs::path(profile_dir()) / "cache/com.zentile.app/containers" / container;
  }

  PageServer m_site;
};

TEST_F(Containers, TwoContainersAreSignedInAsTwoUsersAndTheDefaultOneSeesNeither) {
  start_app();
  ASSERT_NO_FATAL_FAILURE(sign_in_both());
  // New views of the site: each container's own cookie, none in the default.
  ASSERT_NO_FATAL_FAILURE(open("wv-alice-2", "/", "c-alice"));
  ASSERT_NO_FATAL_FAILURE(open("wv-bob-2", "/", "c-bob"));
  ASSERT_NO_FATAL_FAILURE(open("wv-default", "/", ""));
  EXPECT_TRUE(shows("wv-alice-2", "alice"));
  EXPECT_TRUE(shows("wv-bob-2", "bob"));
  EXPECT_TRUE(shows("wv-default", ""));
  // Each container's data is in its own folder of the profile.
  EXPECT_TRUE(fs::is_directory(data_folder("c-alice")));
  EXPECT_TRUE(fs::is_directory(data_folder("c-bob")));
}

TEST_F(Containers, PagesOfOneSiteShareAProcessOnlyWithinOneContainer) {
  start_app();
  // The web process that appears beside those of `before`, or 0.
  auto new_process = [this](const auto& before) {
    int pid = 0;
    (void)wait_until([&] {
      for (int p : web_processes()) {
        if (!before.contains(p)) pid = p;
      }
      return pid != 0;
    });
    return pid;
  };
  auto before = web_processes();
  ASSERT_NO_FATAL_FAILURE(open("wv-a1", "/", "c-one"));
  ASSERT_TRUE(shows("wv-a1", ""));
  const int first = new_process(before);
  ASSERT_NE(first, 0);

  // The same site in another container: a web process of its own.
  before = web_processes();
  ASSERT_NO_FATAL_FAILURE(open("wv-b1", "/", "c-two"));
  ASSERT_TRUE(shows("wv-b1", ""));
  const int second = new_process(before);
  ASSERT_NE(second, 0) << "the second container's page runs in a new web process";
  EXPECT_NE(first, second);

  // Within a container, the site's pages still share.
  before = web_processes();
  ASSERT_NO_FATAL_FAILURE(open("wv-a2", "/", "c-one"));
  ASSERT_TRUE(shows("wv-a2", ""));
  EXPECT_EQ(web_processes(), before) << "no new process for a second page of the site in its container";
}

// The first run of the restart: both users sign in, and the window closes.
int sign_in_run() {
  struct Phase : Containers {
    void TestBody() override {}
  } phase;
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  phase.m_keep_profile = true;
  phase.SetUp();
  phase.start_app();
  const std::string url = std::getenv("ZT_ITEST_URL");
  for (const auto& [label, user] : {std::pair{"wv-alice", "alice"}, std::pair{"wv-bob", "bob"}}) {
    auto made = phase.layer().create_webview(
        {label, url + "/login?user=" + user, 0, 60, 300, 200, false, {}, std::string("c-") + user});
    if (!made.ok()) return 2;
    if (!phase.shows(label, user)) return 3;
  }
  phase.TearDown();
  return ::testing::Test::HasFailure() ? 4 : 0;
}
const bool kSignInRun = register_phase("containers-sign-in", sign_in_run);

TEST_F(Containers, BothUsersAreStillSignedInAfterARestart) {
  std::string out;
  ASSERT_EQ(
      run_phase("containers-sign-in", {"ZT_ITEST_PROFILE=" + profile_dir(), "ZT_ITEST_URL=" + m_site.url("")}, &out), 0)
      << out;
  start_app();
  ASSERT_NO_FATAL_FAILURE(open("wv-alice", "/", "c-alice"));
  ASSERT_NO_FATAL_FAILURE(open("wv-bob", "/", "c-bob"));
  ASSERT_NO_FATAL_FAILURE(open("wv-default", "/", ""));
  EXPECT_TRUE(shows("wv-alice", "alice"));
  EXPECT_TRUE(shows("wv-bob", "bob"));
  EXPECT_TRUE(shows("wv-default", ""));
}

// What the default container's engine is wired with, a container's has too:
// the channel of the host's scripts in pages, and downloads with their reports.
TEST_F(Containers, AContainersPagesHaveTheHostsChannelAndTheirDownloadsAreReported) {
  const std::string downloads = profile_dir() + "/descargas";
  fs::create_directories(profile_dir() + "/config");
  std::ofstream(profile_dir() + "/config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads << "\"\n";
  g_reload_user_special_dirs_cache();
  PageServer files;
  files.set_page("/report.bin", "application/octet-stream", "container-bytes");
  start_app();
  std::vector<std::pair<std::string, json>> events;
  layer().app_handle().bus().listen("*", [&](const std::string& e, const std::string& p) {
    if (e.starts_with("descarga-")) events.emplace_back(e, json::parse(p, nullptr, false));
  });
  ASSERT_NO_FATAL_FAILURE(open("wv-files", "/", "c-files"));
  ASSERT_TRUE(shows("wv-files", ""));

  auto channel = eval_js(view("wv-files"),
                         "return await window.webkit.messageHandlers.zentile.postMessage(JSON.stringify({kind: "
                         "'invoke', cmd: 'emitcrop', args: {event: 'x-y', payload: 'p'}}))"
                         ".then((v) => ['ok', v], (e) => ['refused', String(e && e.message || e)]);",
                         "zentile");
  ASSERT_TRUE(channel.ok()) << channel.error();
  EXPECT_EQ(json::parse(channel.value()), json({"ok", nullptr}));

  ASSERT_TRUE(
      eval_js(view("wv-files"), "location.href = " + json(files.url("/report.bin")).dump() + "; return true;").ok());
  ASSERT_TRUE(wait_until([&] { return events.size() >= 2; }, 30000)) << events.size() << " download events";
  EXPECT_EQ(events[0].first, "descarga-iniciada");
  EXPECT_EQ(events[0].second["label"], "wv-files");
  EXPECT_EQ(events[0].second["ruta"], downloads + "/report.bin");
  EXPECT_EQ(events[1],
            (std::pair<std::string, json>{
                "descarga-estado", {{"ruta", downloads + "/report.bin"}, {"estado", "completada"}, {"bytes", 15}}}));
}

// The views of the start plan are made in their containers before the shell
// has loaded.
TEST_F(Containers, AStartPlansViewIsMadeInItsContainer) {
  const fs::path plan = fs::path(profile_dir()) / "data/com.zentile.app/start-plan.json";
  fs::create_directories(plan.parent_path());
  json view_of = {{"url", m_site.url("/")}, {"x", 0}, {"y", 60}, {"width", 300}, {"height", 200}, {"zoom", 1}};
  json in_container = view_of, in_default = view_of;
  in_container["label"] = "wv-plan__a";
  in_container["container"] = "c-plan";
  in_default["label"] = "wv-plan__b";
  std::ofstream(plan)
      << json{{"window", {{"width", 800}, {"height", 600}}}, {"views", {in_container, in_default}}}.dump();
  start_layer();
  ASSERT_NE(view("wv-plan__a"), nullptr) << "made from the plan";
  ASSERT_NE(view("wv-plan__b"), nullptr);
  auto data_dir = [&](const std::string& label) {
    WebKitWebsiteDataManager* data =
        webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view(label)));
    return fs::path(webkit_website_data_manager_get_base_data_directory(data));
  };
  EXPECT_EQ(data_dir("wv-plan__a"), data_folder("c-plan"));
  EXPECT_EQ(data_dir("wv-plan__b"), data_dir("main")) << "the default container is the shell's own profile";
  wait_for_shell();
}

TEST_F(Containers, RemovalWaitsForItsViewsAndThenDeletesOnlyItsData) {
  start_app();
  ASSERT_NO_FATAL_FAILURE(sign_in_both());
  ASSERT_TRUE(fs::is_directory(data_folder("c-bob")));

  EXPECT_EQ(invoke("remove_container", {{"id", "c-bob"}}), "container c-bob still has open views");
  EXPECT_EQ(invoke("remove_container", {{"id", ""}}), "the default container cannot be removed");
  EXPECT_EQ(invoke("remove_container", {{"id", "../data"}}),
            "a container id is 1 to 32 lowercase letters, digits or '-', starting with a letter or digit");
  EXPECT_TRUE(fs::is_directory(data_folder("c-bob")));

  // Stored data of the page goes with the container too, not only its cookie.
  auto stored = eval_js(view("wv-bob"), "localStorage.setItem('who', 'bob'); return localStorage.getItem('who');");
  ASSERT_TRUE(stored.ok()) << stored.error();
  ASSERT_EQ(stored.value(), "\"bob\"");
  ASSERT_TRUE(layer().close_webview("wv-bob").ok());
  EXPECT_EQ(invoke("remove_container", {{"id", "c-bob"}}), "ok");
  EXPECT_FALSE(fs::exists(data_folder("c-bob")));
  EXPECT_FALSE(fs::exists(cache_folder("c-bob")));
  EXPECT_TRUE(fs::is_directory(data_folder("c-alice"))) << "the other container's data stays";
  // Removing it again finds nothing to delete.
  EXPECT_EQ(invoke("remove_container", {{"id", "c-bob"}}), "ok");

  // The id again: a container with no data, so bob is signed out; alice is not.
  ASSERT_NO_FATAL_FAILURE(open("wv-bob-again", "/", "c-bob"));
  ASSERT_NO_FATAL_FAILURE(open("wv-alice-2", "/", "c-alice"));
  EXPECT_TRUE(shows("wv-bob-again", ""));
  EXPECT_TRUE(shows("wv-alice-2", "alice"));
  auto gone = eval_js(view("wv-bob-again"), "return localStorage.getItem('who');");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(gone.value(), "null");
}

// A page's request for notifications names its container, and only that
// container's answer reaches it; the answers are kept per container.
TEST_F(Containers, NotificationAnswersBelongToOneContainer) {
  start_app();
  ASSERT_TRUE(shell(R"js(
    window.__asked = [];
    await window.__ZENTILE__.listen('notification-permission-requested', (e) => window.__asked.push(JSON.parse(e.payload)));
    return true;
  )js")
                  .ok());
  ASSERT_NO_FATAL_FAILURE(open("wv-work", "/", "work"));
  ASSERT_TRUE(shows("wv-work", ""));
  auto asked = eval_js(view("wv-work"),
                       "window.__answer = null;"
                       "Notification.requestPermission().then((a) => { window.__answer = a; });"
                       "return true;");
  ASSERT_TRUE(asked.ok()) << asked.error();
  const std::string site = m_site.url("");
  json requests;
  ASSERT_TRUE(wait_until([&] {
    auto r = shell("return window.__asked;");
    return r.ok() && !(requests = json::parse(r.value())).empty();
  }));
  EXPECT_EQ(requests, json::parse(R"([{"label": "wv-work", "site": ")" + site + R"(", "container": "work"}])"));

  // The default container's answer is not this page's; its container's is.
  EXPECT_EQ(invoke("set_notification_permission", {{"site", site}, {"allowed", false}}), "ok");
  EXPECT_EQ(invoke("set_notification_permission", {{"site", site}, {"allowed", true}, {"container", "work"}}), "ok");
  EXPECT_TRUE(wait_until([&] {
    auto r = eval_js(view("wv-work"), "return window.__answer;");
    return r.ok() && r.value() == "\"granted\"";
  })) << "the page of container work is granted, not denied by the default container's answer";

  std::ifstream kept(fs::path(profile_dir()) / "data/com.zentile.app/notification-permissions.json");
  json file = json::parse(kept, nullptr, false);
  EXPECT_EQ(file, json::parse(R"({"allowed": [], "blocked": [")" + site +
                              R"("], "containers": {"work": {"allowed": [")" + site + R"("], "blocked": []}}})"));

  // Removing the container forgets its answers.
  ASSERT_TRUE(layer().close_webview("wv-work").ok());
  EXPECT_EQ(invoke("remove_container", {{"id", "work"}}), "ok");
  std::ifstream after(fs::path(profile_dir()) / "data/com.zentile.app/notification-permissions.json");
  EXPECT_EQ(json::parse(after, nullptr, false), json::parse(R"({"allowed": [], "blocked": [")" + site + R"("]})"));
}

}  // namespace
}  // namespace zt::testing
