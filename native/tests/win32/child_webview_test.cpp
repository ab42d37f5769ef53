// Child web views on their host windows, on the fake WebView2 runtime.
#include "platform/win32/child_webview.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>
#include <vector>

#include "fake_webview2/fake_webview2.h"
#include "platform/win32/shell_webview.h"
#include "platform/win32/text.h"

namespace zt::win32 {
namespace {

LRESULT CALLBACK main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// The main window with the shell's view on the fake runtime; each event a
// child view emits goes to the shell as the channel's JSON.
class ChildWebViewTest : public ::testing::Test {
 protected:
  // The runtime is reset before the shell starts, so the shell's controller is the first one
  // recorded and child views count from index 1.
  void SetUp() override {
    fake_webview2::reset_runtime();
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = main_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"ZentileTestChildMain";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    m_main = CreateWindowExW(0, L"ZentileTestChildMain", L"main", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 800, 600,
                             nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_main, nullptr);
    // The shell is given this creator in place of the real loader. The fake calls its completion
    // handlers before returning, which is why the environment can be asserted straight after
    // start, with no message loop.
    auto create = [](const std::filesystem::path& folder,
                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
      return fake_webview2::create_environment(nullptr, folder.c_str(), nullptr, handler);
    };
    m_shell = ShellWebView::start(create, m_main, L"C:\\profile", L"https://app.zentile.invalid", {});
    ASSERT_NE(m_shell->environment(), nullptr);
  }
  // The children go first, while the shell and the main window still exist: destroying the main
  // window would take their host windows with it. The runtime lets go of its controllers before
  // the main window is destroyed.
  void TearDown() override {
    m_children.clear();
    m_shell.reset();
    fake_webview2::reset_runtime();
    if (m_main) DestroyWindow(m_main);
  }

  // Starts a child view whose callbacks write into the fixture. The returned reference points at
  // the view itself, not at its slot in m_children, so it stays valid when a later call makes the
  // vector grow, and ends when m_children is cleared.
  ChildWebView& make(std::string label, HostRect bounds) {
    ChildWebView::Handlers handlers;
    // Captures its own copy of the label, made before the label is moved into start below.
    handlers.process_ended = [this, label](const std::string& why) { m_ended.push_back(label + ":" + why); };
    handlers.ready = [this](Result<void> outcome) { m_ready.push_back(outcome.ok() ? "" : outcome.error()); };
    handlers.emit = [this](const std::string& event, const std::string& payload) {
      // The payload travels as a string inside the message, so a payload that is itself JSON is
      // encoded twice and the tests have to parse it a second time.
      auto posted = m_shell->post_json(nlohmann::json{{"event", event}, {"payload", payload}}.dump());
      EXPECT_TRUE(posted.ok());
    };
    auto view = ChildWebView::start(m_shell->environment(), m_main, bounds, std::move(label), handlers);
    EXPECT_TRUE(view.ok()) << (view.ok() ? "" : view.error());
    m_children.push_back(view.value());
    return *m_children.back();
  }

  // The fake controllers: the shell's first, then one per child view.
  fake_webview2::FakeController& controller(std::size_t i) { return *fake_webview2::runtime().controllers.at(i).get(); }

  HWND m_main = nullptr;
  std::shared_ptr<ShellWebView> m_shell;
  std::vector<std::shared_ptr<ChildWebView>> m_children;
  // One entry for each ready call, in order: empty for success, otherwise the error text.
  std::vector<std::string> m_ready;
  // One "label:why" entry for each page process reported as ended, for example
  // "pantalla-2:memory".
  std::vector<std::string> m_ended;
};

TEST_F(ChildWebViewTest, EachViewFillsItsOwnHostWindow) {
  ChildWebView& a = make("pantalla-1", {10, 20, 300, 200});
  ChildWebView& b = make("pantalla-2", {320, 20, 200, 100});
  EXPECT_EQ(m_ready, (std::vector<std::string>{"", ""}));
  // Indexes 1 and 2, since the shell's controller sits at 0.
  for (auto [view, i] : {std::pair{&a, 1u}, std::pair{&b, 2u}}) {
    HWND parent = nullptr;
    controller(i).get_ParentWindow(&parent);
    EXPECT_EQ(parent, view->host().hwnd()) << "the controller's parent is the host window, not the main window";
    EXPECT_EQ(GetParent(view->host().hwnd()), m_main);
    RECT client{}, bounds{};
    GetClientRect(view->host().hwnd(), &client);
    controller(i).get_Bounds(&bounds);
    // A client rectangle starts at 0,0, so the view's bounds are relative to its host window and
    // do not carry the host's place in the main window.
    EXPECT_TRUE(EqualRect(&client, &bounds));
  }
  // Moving has to resize the controller along with the host: a width of 120 and a height of 90
  // become right 120 and bottom 90.
  a.move({0, 0, 120, 90});
  RECT bounds{};
  controller(1).get_Bounds(&bounds);
  EXPECT_EQ(bounds.right, 120);
  EXPECT_EQ(bounds.bottom, 90);
}

TEST_F(ChildWebViewTest, ANewWindowOpensNothingAndReachesTheShell) {
  make("pantalla-7", {0, 0, 300, 200});
  auto& page = controller(1).webview();
  // The accented letter goes in as a wide character and must reach the shell as the two UTF-8
  // bytes c3 a9. The semicolon must survive too.
  EXPECT_TRUE(page.page_opens_window(L"https://example.com/a;b?c=\u00e9", true)) << "handled: nothing opens";
  EXPECT_TRUE(page.page_opens_window(L"https://example.com/ad", false));

  auto& shell = controller(0).webview();
  // Asserted, because the indexing below needs both messages to be there.
  ASSERT_EQ(shell.posted_json.size(), 2u);
  auto first = nlohmann::json::parse(narrow(shell.posted_json[0]));
  EXPECT_EQ(first["event"], "crear-minipantalla-popup");
  EXPECT_EQ(nlohmann::json::parse(first["payload"].get<std::string>()),
            (nlohmann::json{{"url", "https://example.com/a;b?c=\xc3\xa9"},
                            {"label", "pantalla-7"},
                            {"gesto", true},
                            {"pestana", false}}));
  auto second = nlohmann::json::parse(narrow(shell.posted_json[1]));
  EXPECT_EQ(nlohmann::json::parse(second["payload"].get<std::string>())["gesto"], false);
}

// Five address events give two messages. The repeated address, about:blank and the zentile: page
// are left out, while a change of fragment counts as a new address. In the payload the first
// semicolon ends the label; later ones belong to the address.
TEST_F(ChildWebViewTest, AddressChangesReachTheShellOncePerChange) {
  make("pantalla-3", {0, 0, 300, 200});
  auto& page = controller(1).webview();
  page.page_source_becomes(L"https://example.com/a;b");
  page.page_source_becomes(L"https://example.com/a;b");  // the same address again
  page.page_source_becomes(L"about:blank");
  page.page_source_becomes(L"zentile://app/index.html");
  page.page_source_becomes(L"https://example.com/a;b#part");

  std::vector<std::string> payloads;
  for (const std::wstring& posted : controller(0).webview().posted_json) {
    auto message = nlohmann::json::parse(narrow(posted));
    EXPECT_EQ(message["event"], "webview-url-changed");
    payloads.push_back(message["payload"]);
  }
  EXPECT_EQ(payloads, (std::vector<std::string>{"pantalla-3;https://example.com/a;b",
                                                "pantalla-3;https://example.com/a;b#part"}));
}

// The events the shell got, as (name, payload): JSON payloads parsed, the
// address changes' plain text kept as a string.
std::vector<std::pair<std::string, nlohmann::json>> shell_events(fake_webview2::FakeWebView& shell) {
  std::vector<std::pair<std::string, nlohmann::json>> out;
  for (const std::wstring& posted : shell.posted_json) {
    auto message = nlohmann::json::parse(narrow(posted));
    const std::string payload = message["payload"];
    // The address change's payload is "label;address", which is not JSON and would make parse
    // throw.
    out.emplace_back(message["event"], message["event"] == "webview-url-changed" ? nlohmann::json(payload)
                                                                                 : nlohmann::json::parse(payload));
  }
  return out;
}

// Follows two downloads of one view from start to end. The "documento" flag is false for the
// first, which starts before the view has had any page, and true for the second, which starts
// after an address change.
TEST_F(ChildWebViewTest, DownloadsReportTheirPathAndHowTheyEnd) {
  make("pantalla-4", {0, 0, 300, 200});
  auto& page = controller(1).webview();
  // The view's first load becomes a download: it had no page of its own.
  auto first = page.page_downloads(L"https://example.com/a;b.zip", L"C:\\users\\u\\Downloads\\a;b (1).zip");
  EXPECT_TRUE(first.handled) << "the runtime's own download bubble stays hidden";
  page.page_source_becomes(L"https://example.com/list");
  auto second = page.page_downloads(L"https://example.com/c.pdf", L"C:\\d\\c.pdf");
  first.download->becomes(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
  // `second` keeps its own reference to the download, and the shell that receives the report is
  // still alive, so the interruption below must still arrive as the last event.
  m_children.clear();  // the view goes; its download goes on and still reports
  second.download->becomes(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);

  const std::vector<std::pair<std::string, nlohmann::json>> expected = {
      {"descarga-iniciada",
       {{"ruta", "C:\\users\\u\\Downloads\\a;b (1).zip"},
        {"url", "https://example.com/a;b.zip"},
        {"label", "pantalla-4"},
        {"documento", false}}},
      {"webview-url-changed", "pantalla-4;https://example.com/list"},
      {"descarga-iniciada",
       {{"ruta", "C:\\d\\c.pdf"}, {"url", "https://example.com/c.pdf"}, {"label", "pantalla-4"}, {"documento", true}}},
      {"descarga-estado", {{"ruta", "C:\\users\\u\\Downloads\\a;b (1).zip"}, {"estado", "completada"}}},
      {"descarga-estado", {{"ruta", "C:\\d\\c.pdf"}, {"estado", "interrumpida"}}},
  };
  auto events = shell_events(controller(0).webview());
  // Stops here on a different count, as the loop indexes both lists by the same number.
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(events[i].first, expected[i].first) << i;
    EXPECT_EQ(events[i].second, expected[i].second) << i;
  }
}

TEST(PageProcessEnded, WhichFailuresEndThePage) {
  using R = COREWEBVIEW2_PROCESS_FAILED_REASON;
  // An empty `reason` stands for a failure that arrives without one; an empty `why` means the page
  // goes on.
  struct Row {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind;
    std::optional<R> reason;
    std::optional<std::string> why;
  };
  // A render process that exits ends the page with a word for its reason, and a missing reason
  // counts as a crash. When the browser process exits the answer is "ended" even if the reason
  // says crashed. An unresponsive renderer, a lost frame process and a lost GPU process do not end
  // the page.
  const Row rows[] = {
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, "crashed"},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY,
       "memory"},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED, "ended"},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, std::nullopt, "crashed"},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, "ended"},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE,
       std::nullopt},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED,
       std::nullopt},
      {COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED, std::nullopt},
  };
  for (const Row& row : rows) {
    // The message prints -1 for a missing reason.
    EXPECT_EQ(page_process_ended(row.kind, row.reason), row.why)
        << int(row.kind) << "/" << int(row.reason.value_or(R(-1)));
  }
}

TEST_F(ChildWebViewTest, AFailedPageProcessIsReportedForItsViewOnly) {
  make("pantalla-1", {0, 0, 100, 100});
  make("pantalla-2", {100, 0, 100, 100});
  // The second view fails first, so m_ended shows the order of the failures and not that of the
  // views. The GPU failure in between must add no entry.
  controller(2).webview().process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                                        COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY);
  controller(1).webview().process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED,
                                        COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  controller(1).webview().process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, std::nullopt);
  EXPECT_EQ(m_ended, (std::vector<std::string>{"pantalla-2:memory", "pantalla-1:crashed"}));
}

TEST_F(ChildWebViewTest, GoingAwayUnhooksAndDestroysTheHostWindow) {
  ChildWebView& view = make("pantalla-1", {0, 0, 100, 100});
  HWND host = view.host().hwnd();
  // The fake runtime also holds the controller, so `page` can still be asked about its handlers
  // after the view has gone.
  auto& page = controller(1).webview();
  EXPECT_EQ(page.new_window_handlers(), 1u);
  EXPECT_EQ(page.source_handlers(), 1u);
  EXPECT_EQ(page.download_handlers(), 1u);
  EXPECT_EQ(page.process_handlers(), 1u);
  m_children.clear();
  EXPECT_EQ(page.download_handlers(), 0u);
  EXPECT_EQ(page.process_handlers(), 0u);
  EXPECT_EQ(page.new_window_handlers(), 0u);
  EXPECT_EQ(page.source_handlers(), 0u);
  EXPECT_TRUE(controller(1).closed());
  EXPECT_FALSE(IsWindow(host));
  EXPECT_FALSE(page.page_opens_window(L"https://example.com/", true)) << "nobody handles it any more";
  // The shell must have heard nothing, neither from the view's going nor from the window request
  // after it.
  EXPECT_TRUE(controller(0).webview().posted_json.empty());
}

}  // namespace
}  // namespace zt::win32
