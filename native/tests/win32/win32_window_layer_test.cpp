// The Win32 window layer through its interface (platform/window_layer.h), on
// real windows and the fake WebView2 runtime: child views at their
// rectangles, clip, stacking and input on their host windows, the shell
// channel's calls and answers, and what the shell hears.
#include "platform/win32/win32_window_layer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/clip_region.h"
#include "core/commands.h"
#include "core/host_api_js.h"
#include "core/shell_notices.h"
#include "fake_webview2/fake_webview2.h"
#include "platform/win32/text.h"

namespace zt::win32 {
namespace {

using nlohmann::json;

// Starts a whole layer on the fake runtime for each test. Controller 0 is the shell's view and
// child views follow in the order they are created, so after creating "a" and "b" their
// controllers are 1 and 2.
class Win32Layer : public ::testing::Test {
 protected:
  // The scheme handler and the dispatcher are set before start(), because start() already
  // navigates the shell to its page.
  void SetUp() override {
    fake_webview2::reset_runtime();
    m_layer = make_win32_window_layer(
        [](const std::filesystem::path& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
          return fake_webview2::create_environment(nullptr, folder.c_str(), nullptr, handler);
        });
    // The page's title repeats the requested path, so a test can tell from the body which path the
    // handler was given.
    m_layer->register_scheme("zentile", [](const SchemeRequest& request) {
      return SchemeResponse{200, "text/html", "<title>" + request.path + "</title>", {}};
    });
    // Commands run against the layer's own host_ops, so a call posted by the shell changes the
    // real windows the tests inspect.
    m_layer->set_command_dispatcher([this](std::string_view command, const json& args) {
      return dispatch_command(m_layer->host_ops(), command, args);
    });
    m_config.identifier = "com.zentile.win32-layer-test";
    m_config.main_window.width = 900;
    m_config.main_window.height = 700;
    auto started = m_layer->start(m_config);
    ASSERT_TRUE(started.ok()) << started.error();
  }
  // The layer is destroyed before the fake is reset, while the controllers it has to close still
  // exist.
  void TearDown() override {
    m_layer.reset();
    fake_webview2::reset_runtime();
  }

  fake_webview2::FakeController& controller(std::size_t i) { return *fake_webview2::runtime().controllers.at(i).get(); }
  fake_webview2::FakeWebView& shell() { return controller(0).webview(); }

  // Runs the main window's messages until `done` holds, for at most 5 s.
  template <class Fn>
  bool pump_until(Fn done) {
    // The condition is checked before the deadline, so one that already holds succeeds without
    // pumping. A steady clock keeps the limit free of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      MSG message;
      // The null window takes the messages of every window on this thread as well as those posted
      // to the thread itself. The queue is emptied before the condition is tested again.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
  // What the layer posted to the shell, each message parsed.
  std::vector<json> posted() {
    // Covers everything posted since SetUp, not just what is new, so the counts in a test add up
    // over its steps.
    std::vector<json> out;
    for (const std::wstring& text : shell().posted_json) out.push_back(json::parse(narrow(text)));
    return out;
  }
  // Keeps the order of posting, which lets tests index the first or second notice of a kind.
  // Answers to calls share the same list and are filtered out here.
  std::vector<json> notices(std::string_view kind) {
    std::vector<json> out;
    for (json& m : posted()) {
      if (m["zentile"] == "notice" && m["kind"] == kind) out.push_back(std::move(m));
    }
    return out;
  }
  // The shell's script posts one call: {"call": n, "message": text}.
  json call(int number, const json& message) {
    // The message is JSON inside JSON: the inner object is dumped to a string first, giving
    // {"call":1,"message":"{\"kind\":...}"}.
    shell().page_posts_string(widen(json{{"call", number}, {"message", message.dump()}}.dump()));
    // Returns the first answer with this number, so each call within a test needs a number of its
    // own. Nothing is pumped, so the answer must be posted while the page's message is handled.
    // Without one the result is a JSON null, whose "ok" equals neither true nor false.
    for (json& m : posted()) {
      if (m["zentile"] == "answer" && m["call"] == number) return m;
    }
    return nullptr;
  }
  void create(const std::string& label, Rect r) {
    auto made = m_layer->create_webview(
        CreateWebview{label, "https://" + label + ".example/", r.x, r.y, r.width, r.height, false, {}, {}});
    ASSERT_TRUE(made.ok()) << made.error();
  }
  // The child host window's rectangle in the main window's client area.
  RECT in_main(HWND child) {
    RECT r{};
    // GetWindowRect answers in screen coordinates. Passing the RECT as two points maps both
    // corners into the main window's client area.
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, m_layer->main_window(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  AppConfig m_config;
  std::unique_ptr<Win32WindowLayer> m_layer;
};

TEST_F(Win32Layer, TheShellLoadsUnderTheAppsOriginWithItsScriptInterface) {
  ASSERT_NE(m_layer->main_window(), nullptr);
  RECT client{};
  GetClientRect(m_layer->main_window(), &client);
  // The configured 900 by 700 is the size of the client area, without the title bar and borders.
  EXPECT_EQ(client.right, 900);
  EXPECT_EQ(client.bottom, 700);
  EXPECT_EQ(shell().navigations, std::vector<std::wstring>{L"https://app.zentile.invalid/index.html"});
  ASSERT_EQ(shell().document_scripts.size(), 1u);
  const std::string script = narrow(shell().document_scripts[0]);
  // The guard lets the script act only in a top-level document of the app's origin, so frames and
  // pages from elsewhere do not get the interface.
  EXPECT_TRUE(script.starts_with("if (window === window.top && location.origin === 'https://app.zentile.invalid') "));
  EXPECT_NE(script.find(host_api_script()), std::string::npos);
  auto page = shell().page_requests(L"https://app.zentile.invalid/index.html");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body, "<title>index.html</title>");
  // The shell's view answers to the label "main", although webview_labels() lists child views
  // only.
  EXPECT_TRUE(m_layer->has_webview("main"));
}

TEST_F(Win32Layer, ChildViewsSitAtTheirRectanglesAndAreAnnounced) {
  create("a", {10, 20, 300, 200});
  create("b", {250, 100, 320, 240});
  HWND a = m_layer->host_window("a"), b = m_layer->host_window("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // CreateWebview takes a width and height while RECT holds edges: "a" at 10,20 sized 300 by 200
  // ends at 310,220.
  for (auto [hwnd, expected] : {std::pair{a, RECT{10, 20, 310, 220}}, std::pair{b, RECT{250, 100, 570, 340}}}) {
    RECT r = in_main(hwnd);
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
    EXPECT_EQ(GetParent(hwnd), m_layer->main_window());
  }
  // Each controller fills its host window and loads the view's address.
  EXPECT_EQ(controller(1).webview().navigations, std::vector<std::wstring>{L"https://a.example/"});
  // The controller's bounds are relative to its host window, so right and bottom equal the view's
  // size, 320 by 240, whatever its place in the main window.
  RECT bounds{};
  controller(2).get_Bounds(&bounds);
  EXPECT_EQ(bounds.right, 320);
  EXPECT_EQ(bounds.bottom, 240);

  // The created notices come by way of the message loop, not within create_webview, so they have
  // to be pumped for.
  ASSERT_TRUE(pump_until([&] { return notices("created").size() == 2; }));
  EXPECT_EQ(notices("created")[0]["a"], "a");
  EXPECT_EQ(notices("created")[1]["a"], "b");
  // A notice with a single argument leaves out the "b" key instead of sending it as null.
  EXPECT_FALSE(notices("created")[0].contains("b"));

  // Moving keeps the size and resizing keeps the position: 40 + 100 gives the right edge 140, and
  // 50 + 80 the bottom edge 130.
  ASSERT_TRUE(m_layer->set_webview_position("a", 40, 50).ok());
  ASSERT_TRUE(m_layer->set_webview_size("a", 100, 80).ok());
  RECT moved = in_main(a);
  EXPECT_EQ(moved.left, 40);
  EXPECT_EQ(moved.top, 50);
  EXPECT_EQ(moved.right, 140);
  EXPECT_EQ(moved.bottom, 130);
  EXPECT_EQ(m_layer->webview_rect("a"), (Rect{40, 50, 100, 80}));
  controller(1).get_Bounds(&bounds);
  EXPECT_EQ(bounds.right, 100);

  // Refused as on GTK: a label taken, a negative size, a view that is not there.
  EXPECT_FALSE(m_layer->create_webview(CreateWebview{"a", "https://x.example/", 0, 0, 10, 10, false, {}, {}}).ok());
  EXPECT_FALSE(m_layer->set_webview_size("a", -1, 10).ok());
  EXPECT_EQ(m_layer->show_webview("none").error(), webview_not_found("none"));

  // Hiding must reach both levels, the host window and the controller's own visibility.
  ASSERT_TRUE(m_layer->hide_webview("b").ok());
  EXPECT_FALSE(IsWindowVisible(b));
  BOOL visible = TRUE;
  controller(2).get_IsVisible(&visible);
  EXPECT_FALSE(visible);
  ASSERT_TRUE(m_layer->show_webview("b").ok());
  EXPECT_TRUE(IsWindowVisible(b));

  // Closing "a" leaves no trace under its label: the window is destroyed, the controller closed
  // and the lookup empty, while "b" stays.
  ASSERT_TRUE(m_layer->close_webview("a").ok());
  EXPECT_FALSE(IsWindow(a)) << "the host window goes with its view";
  EXPECT_TRUE(controller(1).closed());
  EXPECT_EQ(m_layer->webview_labels(), std::vector<std::string>{"b"});
  EXPECT_EQ(m_layer->host_window("a"), nullptr);
}

TEST_F(Win32Layer, ClipRaiseAndInputActOnTheHostWindows) {
  create("a", {0, 0, 100, 60});
  create("b", {20, 20, 100, 60});
  HWND a = m_layer->host_window("a"), b = m_layer->host_window("b");

  ClipRequest clip;
  // A clip over the whole 100 by 60 view with a corner radius of 8, and two holes cut out of it,
  // one rectangular and one round.
  clip.x = 0, clip.y = 0, clip.w = 100, clip.h = 60, clip.radius = 8;
  clip.holes = RectList{{20, 20, 10, 10}};
  clip.round_holes = CircleList{{70, 30, 5}};
  ASSERT_TRUE(m_layer->set_clip("a", clip).ok());
  // GetWindowRgn copies into a region that already exists, hence the empty one made here. It
  // returns ERROR when the window has no region set.
  RegionPtr read_back = region_empty();
  ASSERT_NE(GetWindowRgn(a, read_back.get()), ERROR);
  auto expected = build_clip_region(clip, ViewBounds{100, 60});
  ASSERT_TRUE(expected.has_value());
  EXPECT_TRUE(region_equal(read_back.get(), expected->get())) << "the core's region, as on GTK";
  // 25,25 lies in the rectangular hole, which spans 20 to 30 both ways. 50,10 is clear of the
  // corners and of both holes.
  EXPECT_FALSE(PtInRegion(read_back.get(), 25, 25));
  EXPECT_TRUE(PtInRegion(read_back.get(), 50, 10));
  // The shape stays in the request; enable alone decides, and turning it off must remove the
  // window region, not set an empty one that would hide the view.
  clip.enable = false;
  ASSERT_TRUE(m_layer->set_clip("a", clip).ok());
  EXPECT_EQ(GetWindowRgn(a, read_back.get()), ERROR) << "the clip turned off shows the window whole";

  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b) << "the newer view comes on top";
  // GW_HWNDPREV gives the sibling directly above, so null means the window is topmost. After the
  // raise "a" has nothing above it and "b" has "a".
  ASSERT_TRUE(m_layer->raise("a").ok());
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), nullptr);
  EXPECT_EQ(GetWindow(b, GW_HWNDPREV), a);

  // Input is switched by enabling or disabling the host window, so the change to "b" must leave
  // "a" alone.
  ASSERT_TRUE(m_layer->set_interactive("b", false, false).ok());
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_TRUE(IsWindowEnabled(a));
  ASSERT_TRUE(m_layer->set_interactive("b", true, true).ok());
  EXPECT_TRUE(IsWindowEnabled(b));

  // As on GTK: the shell's own view is refused, a missing label is a no-op.
  EXPECT_FALSE(m_layer->raise("main").ok());
  EXPECT_TRUE(m_layer->set_interactive("none", false, false).ok());
}

TEST_F(Win32Layer, ZoomHistoryAndScriptsReachTheirView) {
  create("a", {0, 0, 100, 60});
  auto& view = controller(1);
  // The same factor is set twice on purpose: both calls succeed, but only the first reaches the
  // controller.
  ASSERT_TRUE(m_layer->set_zoom("a", 1.5).ok());
  ASSERT_TRUE(m_layer->set_zoom("a", 1.5).ok());
  double zoom = 0;
  view.get_ZoomFactor(&zoom);
  EXPECT_EQ(zoom, 1.5);
  EXPECT_EQ(view.zoom_changes, 1) << "an unchanged zoom is not set again";

  // True goes back and false goes forward. The uneven counts, one and two, would show the
  // directions swapped.
  ASSERT_TRUE(m_layer->navigate_history("a", true).ok());
  ASSERT_TRUE(m_layer->navigate_history("a", false).ok());
  ASSERT_TRUE(m_layer->navigate_history("a", false).ok());
  EXPECT_EQ(view.webview().backs, 1);
  EXPECT_EQ(view.webview().forwards, 2);

  // The é checks the conversion from UTF-8 to UTF-16. Unlike raise, evaluate_script accepts the
  // shell's own label "main".
  ASSERT_TRUE(m_layer->evaluate_script("a", "document.title = 'é'").ok());
  ASSERT_TRUE(m_layer->evaluate_script("main", "1 + 1").ok());
  EXPECT_EQ(view.webview().executed_scripts, std::vector<std::wstring>{L"document.title = 'é'"});
  EXPECT_EQ(shell().executed_scripts, std::vector<std::wstring>{L"1 + 1"});

  ASSERT_TRUE(m_layer->reload_webview("a").ok());
  EXPECT_EQ(view.webview().reloads, 1);
}

TEST_F(Win32Layer, TheShellChannelCarriesCallsAndTheirAnswers) {
  create("a", {0, 0, 100, 60});
  create("b", {0, 0, 100, 60});
  // A web-view call and its value, as the text the script parses.
  json labels = call(1, {{"kind", "webview"}, {"op", "labels"}});
  ASSERT_TRUE(labels.is_object());
  EXPECT_EQ(labels["ok"], true);
  // The answer's value is a string that holds JSON, so it is parsed a second time to get the
  // array. "main" is not in it.
  EXPECT_EQ(json::parse(labels["value"].get<std::string>()), (json{"a", "b"}));

  // A native command through the dispatcher, changing a real window.
  json raised = call(2, {{"kind", "invoke"}, {"cmd", "raise_webview"}, {"args", {{"label", "a"}}}});
  EXPECT_EQ(raised["ok"], true) << raised.dump();
  // "b" was created later and lay above "a". Nothing above "a" now means that the command moved
  // the real window.
  EXPECT_EQ(GetWindow(m_layer->host_window("a"), GW_HWNDPREV), nullptr);
  json disabled = call(
      3, {{"kind", "invoke"}, {"cmd", "set_webview_interactive"}, {"args", {{"label", "b"}, {"interactive", false}}}});
  EXPECT_EQ(disabled["ok"], true) << disabled.dump();
  EXPECT_FALSE(IsWindowEnabled(m_layer->host_window("b")));

  // Errors come back as the call's error text.
  json missing = call(4, {{"kind", "webview"}, {"op", "show"}, {"label", "none"}});
  EXPECT_EQ(missing["ok"], false);
  EXPECT_EQ(missing["error"], webview_not_found("none"));
  json lift =
      call(5, {{"kind", "webview"}, {"op", "lift"}, {"label", "a"}, {"x", 0}, {"y", 0}, {"width", 10}, {"height", 10}});
  EXPECT_EQ(lift["ok"], false);
  EXPECT_NE(lift["error"].get<std::string>().find("not available on Windows"), std::string::npos) << lift.dump();
  // Desktop notifications are not there yet either, for a site or for a view.
  int number = 7;
  // These calls use the numbers 7, 8 and 9 and the container call below uses 10, which leaves 6
  // free for the update check. Reusing a number would make call() return the earlier answer.
  for (const json& args :
       {json{{"cmd", "set_notification_permission"}, {"args", {{"site", "https://mail.example"}, {"allowed", true}}}},
        json{{"cmd", "set_webview_notifications"}, {"args", {{"label", "a"}, {"name", "Mail"}, {"muted", false}}}},
        // Nor containers: every view has the one profile's browsing data.
        json{{"cmd", "remove_container"}, {"args", {{"id", "work"}}}}}) {
    json message = args;
    // The cases hold only the command and its arguments, so the kind that turns them into a native
    // command is added here.
    message["kind"] = "invoke";
    json answer = call(number++, message);
    EXPECT_EQ(answer["ok"], false) << answer.dump();
    EXPECT_NE(answer["error"].get<std::string>().find("not available on Windows yet"), std::string::npos)
        << answer.dump();
  }
  json in_container = call(number++, {{"kind", "webview"},
                                      {"op", "create"},
                                      {"label", "c"},
                                      {"url", "https://c.example/"},
                                      {"x", 0},
                                      {"y", 0},
                                      {"width", 10},
                                      {"height", 10},
                                      {"separate", false},
                                      {"container", "work"}});
  EXPECT_EQ(in_container["ok"], false);
  EXPECT_EQ(in_container["error"], "containers are not available on Windows yet");
  // The refusal must leave no half-made view behind under the label.
  EXPECT_FALSE(m_layer->has_webview("c"));
  // Updates are off: nothing is offered.
  json update = call(6, {{"kind", "updater"}, {"op", "check"}});
  EXPECT_EQ(update["ok"], true);
  // The value is the text null, which the script parses into a null, not a JSON null in the answer
  // itself.
  EXPECT_EQ(update["value"], "null");

  // A text that is no call of the envelope cannot be answered: dropped.
  const auto before = shell().posted_json.size();
  shell().page_posts_string(L"{\"kind\":\"webview\",\"op\":\"labels\"}");
  shell().page_posts_string(L"not json");
  EXPECT_EQ(shell().posted_json.size(), before);
}

TEST_F(Win32Layer, HookEventsAndPageChangesReachTheShell) {
  create("a", {0, 0, 100, 60});
  auto& page = controller(1).webview();
  // Before the shell hooks the view, its popups are not reported.
  EXPECT_TRUE(page.page_opens_window(L"https://early.example/", true)) << "nothing opens either way";
  // Hooks apply from here on. The popup before this line was already kept from opening, so hooking
  // changes what is reported, not what opens.
  ASSERT_TRUE(m_layer->install_hooks("a").ok());
  EXPECT_TRUE(page.page_opens_window(L"https://popup.example/", true));
  ASSERT_TRUE(pump_until([&] { return !notices("event").empty(); }));
  // Exactly one event: the early popup was not queued to be sent once the hooks were in place.
  ASSERT_EQ(notices("event").size(), 1u);
  json event = notices("event")[0];
  EXPECT_EQ(event["a"], "crear-minipantalla-popup");
  // The event's payload travels as JSON text inside the notice, so it is parsed before the
  // comparison, and key order does not matter.
  EXPECT_EQ(json::parse(event["b"].get<std::string>()),
            (json{{"url", "https://popup.example/"}, {"label", "a"}, {"gesto", true}, {"pestana", false}}));

  page.page_title_becomes(L"Título");
  page.page_commits();
  page.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                     COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY);
  // These notices are read without pumping, since they are posted while the page's event is
  // handled, unlike the popup event above.
  ASSERT_EQ(notices("title").size(), 1u);
  EXPECT_EQ(notices("title")[0]["a"], "a");
  EXPECT_EQ(notices("title")[0]["b"], "T\xc3\xadtulo");
  ASSERT_EQ(notices("committed").size(), 1u);
  EXPECT_EQ(notices("committed")[0]["a"], "a");
  ASSERT_EQ(notices("terminated").size(), 1u);
  // The out-of-memory reason must map to ProcessEnd::MemoryLimit. The expected text comes from the
  // core's own notice function, so rewording it there does not break this test.
  EXPECT_EQ(notices("terminated")[0], (json{{"zentile", "notice"},
                                            {"kind", "terminated"},
                                            {"a", "a"},
                                            {"b", notice::process_ended("a", ProcessEnd::MemoryLimit).b.value()}}));

  // Events of the bus from any thread reach the shell on the main thread.
  std::thread([app = m_layer->app_handle()] { ASSERT_TRUE(app.emit("prueba", "carga").ok()); }).join();
  // The thread has been joined, yet its event reaches the shell only once this thread pumps its
  // messages. The popup's event is still in the list, hence two.
  ASSERT_TRUE(pump_until([&] { return notices("event").size() == 2; }));
  EXPECT_EQ(notices("event")[1]["a"], "prueba");
  EXPECT_EQ(notices("event")[1]["b"], "carga");
}

TEST_F(Win32Layer, TheShellsPageProcessEndingTakesTheChildViewsWithIt) {
  create("a", {0, 0, 100, 60});
  HWND a = m_layer->host_window("a");
  shell().process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                        COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  EXPECT_EQ(shell().reloads, 1);
  // Were the old views kept, the reloaded board would be refused when it creates its views again
  // under the same labels.
  EXPECT_TRUE(m_layer->webview_labels().empty()) << "the reloaded board makes its views again";
  EXPECT_FALSE(IsWindow(a));
  // The label "a" is free again, so creating it succeeds where a label in use is refused.
  create("a", {0, 0, 100, 60});
  EXPECT_NE(m_layer->host_window("a"), nullptr);
}

TEST_F(Win32Layer, ClosingTheMainWindowEndsEverything) {
  create("a", {0, 0, 100, 60});
  HWND a = m_layer->host_window("a");
  // The window and its children are gone when quit() returns; nothing is pumped before the checks.
  m_layer->quit();
  EXPECT_EQ(m_layer->main_window(), nullptr);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(m_layer->webview_labels().empty());
  EXPECT_FALSE(m_layer->raise("a").ok()) << "refused once the loop ended";
  // The handle can still be used after the window has closed, and reports an error instead of
  // losing the event silently.
  EXPECT_FALSE(m_layer->app_handle().emit("prueba", "").ok()) << "nothing is posted to a closed window";
  // The WM_QUIT the window left is not the next test's.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

TEST(Win32LayerStart, ARuntimeThatFailsIsAnErrorAndLeavesNoWindow) {
  fake_webview2::reset_runtime();
  // The failure is set before start(), which is where the layer asks for the environment.
  fake_webview2::runtime().environment_status = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  auto layer = make_win32_window_layer(
      [](const std::filesystem::path& folder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        return fake_webview2::create_environment(nullptr, folder.c_str(), nullptr, handler);
      });
  bool set_up = false;
  // The callback only records that it ran. It must not run when the shell's view cannot be made.
  layer->set_setup([&set_up](AppHandle) -> Result<void> {
    set_up = true;
    return {};
  });
  AppConfig config;
  config.identifier = "com.zentile.win32-layer-test";
  auto started = layer->start(config);
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().find("cannot start the WebView2 runtime (0x80070002)"), std::string::npos)
      << started.error();
  EXPECT_EQ(layer->main_window(), nullptr);
  EXPECT_FALSE(set_up) << "nothing is set up for a window that does not exist";
  // The layer object outlives the failed start and goes on refusing views with an error.
  EXPECT_FALSE(layer->create_webview(CreateWebview{"a", "https://a.example/", 0, 0, 10, 10, false, {}, {}}).ok());
  MSG message;
  // Empties the thread's queue so that messages left by the failed start, a WM_QUIT among them, do
  // not reach a later test.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
  // This test has no fixture to clean up after it, and the failing status is held in the
  // process-wide fake runtime.
  fake_webview2::reset_runtime();
}

}  // namespace
}  // namespace zt::win32
