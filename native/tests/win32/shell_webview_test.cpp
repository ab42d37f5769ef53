// The shell's web view and channel on the fake WebView2 runtime.
#include "platform/win32/shell_webview.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fake_webview2/fake_webview2.h"
#include "platform/win32/text.h"

namespace zt::win32 {
namespace {

LRESULT CALLBACK main_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

const std::wstring kOrigin = L"https://app.zentile.invalid";

class ShellWebViewTest : public ::testing::Test {
 protected:
  // Each test gets an emptied fake runtime and a real top-level window, so controllers.at(0) is
  // this test's own view and not one left by an earlier test.
  void SetUp() override {
    fake_webview2::reset_runtime();
    // The class is registered once per process through the static's initializer. Registering the
    // same name again would fail, and SetUp runs for each test.
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.lpfnWndProc = main_proc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"ZentileTestMain";
      return RegisterClassExW(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    m_main = CreateWindowExW(0, L"ZentileTestMain", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(m_main, nullptr);
  }
  // The view goes first, while its parent window and the fake runtime's controllers still exist.
  // Its handlers capture this fixture, so it must not outlive it.
  void TearDown() override {
    m_view.reset();
    fake_webview2::reset_runtime();
    if (m_main) DestroyWindow(m_main);
  }

  // The tests call this themselves instead of SetUp, so that one can change the runtime's state
  // first, as the failing-runtime test does. They read the results as soon as it returns, which
  // relies on the fake completing its callbacks within the call.
  void start() {
    ShellWebView::Handlers handlers;
    // An empty m_ready_error means success but is also the initial value, so the call count is
    // what tells a reported success from no report at all.
    handlers.ready = [this](Result<void> outcome) {
      ++m_ready_calls;
      m_ready_error = outcome.ok() ? "" : outcome.error();
    };
    handlers.message = [this](const std::string& text) { m_messages.push_back(text); };
    handlers.serve = [this](const SchemeRequest& request) {
      m_served.push_back(request);
      if (request.path == "index.html") {
        // The body holds é as its two UTF-8 bytes, which lets a test see that the bytes arrive
        // unchanged.
        return SchemeResponse{200, "text/html", "<p>\xc3\xa9</p>", {{"Content-Security-Policy", "default-src 'self'"}}};
      }
      return SchemeResponse{404, "text/plain", "Not found", {}};
    };
    auto create = [](const std::filesystem::path& folder,
                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
      return fake_webview2::create_environment(nullptr, folder.c_str(), nullptr, handler);
    };
    m_view = ShellWebView::start(create, m_main, L"C:\\profile\\WebView2", kOrigin, handlers);
  }

  // Needs a start() that succeeded: with no controller made, at(0) throws.
  fake_webview2::FakeController& controller() { return *fake_webview2::runtime().controllers.at(0).get(); }

  HWND m_main = nullptr;
  std::shared_ptr<ShellWebView> m_view;
  int m_ready_calls = 0;
  std::string m_ready_error;
  std::vector<std::string> m_messages;
  std::vector<SchemeRequest> m_served;
};

TEST_F(ShellWebViewTest, FillsTheMainWindowAndReportsReadyOnce) {
  start();
  EXPECT_EQ(m_ready_calls, 1);
  EXPECT_EQ(m_ready_error, "");
  ASSERT_EQ(fake_webview2::runtime().controllers.size(), 1u);
  EXPECT_EQ(fake_webview2::runtime().user_data_folders, std::vector<std::wstring>{L"C:\\profile\\WebView2"});
  HWND parent = nullptr;
  controller().get_ParentWindow(&parent);
  EXPECT_EQ(parent, m_main);
  RECT client{}, bounds{};
  GetClientRect(m_main, &client);
  controller().get_Bounds(&bounds);
  EXPECT_TRUE(EqualRect(&client, &bounds));
  BOOL visible = FALSE;
  controller().get_IsVisible(&visible);
  EXPECT_TRUE(visible);

  // main_proc hands every message to DefWindowProcW, so nothing tells the view about the new size.
  // The bounds follow only because fit_to_parent is called here.
  SetWindowPos(m_main, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  m_view->fit_to_parent();
  GetClientRect(m_main, &client);
  controller().get_Bounds(&bounds);
  EXPECT_TRUE(EqualRect(&client, &bounds));
}

TEST_F(ShellWebViewTest, TheChannelCarriesACommandInAndItsAnswerOut) {
  start();
  ASSERT_EQ(m_ready_error, "");
  auto& page = controller().webview();
  // UTF-8 in the core, UTF-16 in WebView2: the text crosses whole.
  const std::wstring command = L"{\"kind\":\"invoke\",\"id\":7,\"cmd\":\"emitcrop\",\"args\":{\"t\":\"é ✓ 😀\"}}";
  page.page_posts_string(command);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0],
            "{\"kind\":\"invoke\",\"id\":7,\"cmd\":\"emitcrop\",\"args\":{\"t\":\"\xc3\xa9 \xe2\x9c\x93 "
            "\xf0\x9f\x98\x80\"}}");

  const std::string answer = "{\"kind\":\"answer\",\"id\":7,\"ok\":true,\"value\":\"\xc3\xa9\"}";
  // The answer goes the other way, from UTF-8 to UTF-16: the bytes c3 a9 must arrive as the one
  // character é.
  ASSERT_TRUE(m_view->post_json(answer).ok());
  EXPECT_EQ(page.posted_json, std::vector<std::wstring>{L"{\"kind\":\"answer\",\"id\":7,\"ok\":true,\"value\":\"é\"}"});
}

TEST_F(ShellWebViewTest, TheShellsFilesAreServedUnderTheOriginOnly) {
  start();
  auto& page = controller().webview();
  EXPECT_EQ(page.filters, std::vector<std::wstring>{kOrigin + L"/*"});

  auto document = page.page_requests(kOrigin + L"/index.html");
  ASSERT_TRUE(document);
  EXPECT_EQ(document->status, 200);
  EXPECT_EQ(document->reason, L"OK");
  EXPECT_EQ(document->body, "<p>\xc3\xa9</p>");
  // The handler's own header comes first, then the Content-Type built from the response's type
  // field, each ended by CRLF.
  EXPECT_EQ(document->headers, L"Content-Security-Policy: default-src 'self'\r\nContent-Type: text/html\r\n");
  ASSERT_EQ(m_served.size(), 1u);
  EXPECT_EQ(m_served[0].uri, "https://app.zentile.invalid/index.html");
  // The handler gets the path without its leading slash, which is why start() compares it with
  // "index.html".
  EXPECT_EQ(m_served[0].path, "index.html");
  EXPECT_EQ(m_served[0].method, "GET");

  auto missing = page.page_requests(kOrigin + L"/modules/none.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The reason phrase follows from the status 404. It differs from the handler's body, "Not
  // found", in its capital F.
  EXPECT_EQ(missing->reason, L"Not Found");

  // Other sites go to the network.
  EXPECT_FALSE(page.page_requests(L"https://example.com/index.html"));
  // Still the two requests under the origin, index.html and modules/none.js: the one for the other
  // site never reached the handler.
  EXPECT_EQ(m_served.size(), 2u);
}

TEST_F(ShellWebViewTest, TheBoardReloadsWhenItsPageProcessEnds) {
  start();
  auto& page = controller().webview();
  // Neither a GPU process exit nor an unresponsive renderer ends the page, so a reload here would
  // throw away a board that still runs.
  page.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED);
  page.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                     COREWEBVIEW2_PROCESS_FAILED_REASON_UNRESPONSIVE);
  EXPECT_EQ(page.reloads, 0) << "the page lives on";
  page.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED,
                     COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY);
  EXPECT_EQ(page.reloads, 1);
  // A renderer exit with no reason given must reload as well, taking the count from 1 to 2.
  page.process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED, std::nullopt);
  EXPECT_EQ(page.reloads, 2);
}

TEST_F(ShellWebViewTest, MessagesThatAreNotStringsAreDropped) {
  start();
  auto& page = controller().webview();
  page.page_posts(L"{\"kind\":\"invoke\"}", nullptr);  // an object, not a string
  page.page_posts(L"42", nullptr);
  EXPECT_TRUE(m_messages.empty());
  // A string sent after the dropped values still arrives, so dropping them does not stop the
  // channel.
  page.page_posts_string(L"after");
  EXPECT_EQ(m_messages, std::vector<std::string>{"after"});
}

TEST_F(ShellWebViewTest, OnlyTheShellsOwnDocumentsMayPost) {
  start();
  auto& page = controller().webview();
  // The second address begins with the origin's full text but belongs to another host, so
  // comparing prefixes without the following slash would accept it. The others differ by host, by
  // scheme, or have no source at all.
  for (const wchar_t* other : {L"https://example.com/", L"https://app.zentile.invalid.example.com/index.html",
                               L"http://app.zentile.invalid/index.html", L""}) {
    page.message_source = other;
    page.page_posts_string(L"from elsewhere");
  }
  EXPECT_TRUE(m_messages.empty());
  page.message_source = kOrigin + L"/modules/board.html";
  page.page_posts_string(L"from the shell");
  EXPECT_EQ(m_messages, std::vector<std::string>{"from the shell"});
}

TEST_F(ShellWebViewTest, TheViewStaysOnItsOriginAndOpensNoWindows) {
  start();
  auto& page = controller().webview();
  struct Case {
    const wchar_t* uri;
    bool cancelled;
  };
  // about:blank is let through beside the origin's own pages. The fourth case has the origin as a
  // mere prefix, the fifth only a different scheme; both must be cancelled.
  for (const Case& c : {Case{L"https://app.zentile.invalid/index.html", false}, Case{L"about:blank", false},
                        Case{L"https://example.com/", true}, Case{L"https://app.zentile.invalid.example.com/", true},
                        Case{L"http://app.zentile.invalid/index.html", true}, Case{L"file:///C:/x.html", true}}) {
    EXPECT_EQ(page.page_navigates(c.uri), c.cancelled) << narrow(c.uri);
  }
  EXPECT_TRUE(page.page_opens_window(L"https://example.com/", true)) << "handled: nothing opens";
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ShellWebViewTest, GoingAwayUnhooksTheChannelAndClosesTheController) {
  start();
  // The reference stays usable after m_view.reset() because the fake runtime, not the view, keeps
  // the controller until TearDown resets it.
  auto& page = controller().webview();
  EXPECT_EQ(page.message_handlers(), 1u);
  EXPECT_EQ(page.resource_handlers(), 1u);
  EXPECT_EQ(page.process_handlers(), 1u);
  EXPECT_EQ(page.navigation_handlers(), 1u);
  EXPECT_EQ(page.new_window_handlers(), 1u);
  // Dropping the fixture's pointer must be enough to end the view. A handler left registered, or a
  // second owner of the view, would show in the counts below.
  m_view.reset();
  EXPECT_EQ(page.process_handlers(), 0u);
  EXPECT_EQ(page.navigation_handlers(), 0u);
  EXPECT_EQ(page.new_window_handlers(), 0u);
  EXPECT_EQ(page.message_handlers(), 0u);
  EXPECT_EQ(page.resource_handlers(), 0u);
  EXPECT_TRUE(page.filters.empty());
  EXPECT_TRUE(controller().closed());
  page.page_posts_string(L"late");  // nobody listens any more
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(ShellWebViewTest, ARuntimeThatFailsIsReportedAndNothingIsPosted) {
  // This has to stand between SetUp, whose reset would clear it, and start(), which reads it.
  fake_webview2::runtime().environment_status = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  start();
  EXPECT_EQ(m_ready_calls, 1);
  // ERROR_FILE_NOT_FOUND is 2, and HRESULT_FROM_WIN32 turns it into 0x80070002, the code quoted in
  // the message.
  EXPECT_NE(m_ready_error.find("cannot start the WebView2 runtime (0x80070002)"), std::string::npos) << m_ready_error;
  EXPECT_TRUE(fake_webview2::runtime().controllers.empty());
  // start() hands back a view even when the runtime fails, so posting must return an error and not
  // rely on a web view being there.
  auto posted = m_view->post_json("{}");
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error(), "the shell's web view is not ready");
}

}  // namespace
}  // namespace zt::win32
