// The shell's web view in the main window: the WebView2 environment and its
// controller filling the window's client area; the shell's files, served
// from the executable to requests for the application's origin
// (WebResourceRequested with a filter on that origin: a virtual host name
// mapping can only serve a folder); and the shell channel, which carries the
// shell's JSON texts in (postMessage of a string, read with
// WebMessageReceived) and the host's answers and events out
// (PostWebMessageAsJson). As on GTK, the shell's view stays on the
// application's origin (any other navigation is cancelled) and opens no
// windows; when its page process ends the board is reloaded.
#pragma once

#include <windows.h>
// windows.h first: the SDK's header needs its types.
#include <WebView2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "platform/win32/com.h"
#include "platform/window_layer.h"

namespace zt::win32 {

// CreateCoreWebView2EnvironmentWithOptions as the loader (or a test's fake
// runtime) offers it.
using CreateEnvironmentFn = std::function<HRESULT(const std::filesystem::path& user_data_folder,
                                                  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;

class ShellWebView : public std::enable_shared_from_this<ShellWebView> {
 public:
  struct Handlers {
    // Once: the view and its channel are ready, or why they are not.
    std::function<void(Result<void>)> ready;
    // Each text the shell posts, in UTF-8.
    std::function<void(const std::string& text)> message;
    // Answers each request for an address under the origin.
    SchemeHandler serve;
    // The shell's page process ended and the board is reloaded: every child
    // view belongs to the page that is gone.
    std::function<void()> reloading;
  };

  // Starts making the view in `parent`; the runtime finishes the work later
  // on this thread, through its message loop, and then calls `ready`.
  // `origin` is the application's, e.g. L"https://app.example" (no slash at
  // the end).
  static std::shared_ptr<ShellWebView> start(const CreateEnvironmentFn& create_environment, HWND parent,
                                             const std::filesystem::path& user_data_folder, std::wstring origin,
                                             Handlers handlers);
  ~ShellWebView();
  ShellWebView(const ShellWebView&) = delete;
  ShellWebView& operator=(const ShellWebView&) = delete;

  // A JSON text to the shell: its window.chrome.webview "message" event.
  Result<void> post_json(const std::string& json);
  // The view follows the main window's client area.
  void fit_to_parent();
  // The runtime's environment, for the child web views; null until ready.
  ICoreWebView2Environment* environment() const { return m_environment.get(); }
  // The shell's core web view (scripts, the start document); null until ready.
  ICoreWebView2* webview() const { return m_webview.get(); }

 private:
  ShellWebView(HWND parent, std::wstring origin, Handlers handlers)
      : m_parent(parent), m_origin(std::move(origin)), m_handlers(std::move(handlers)) {}
  HRESULT on_environment(HRESULT status, ICoreWebView2Environment* environment);
  HRESULT on_controller(HRESULT status, ICoreWebView2Controller* controller);
  HRESULT on_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_resource(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args);
  void finish(Result<void> outcome);

  HWND m_parent = nullptr;
  std::wstring m_origin;
  Handlers m_handlers;
  bool m_reported = false;
  ComPtr<ICoreWebView2Environment> m_environment;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_webview;
  EventRegistrationToken m_message_token{};
  bool m_message_hooked = false;
  EventRegistrationToken m_resource_token{};
  bool m_resource_hooked = false;
  std::optional<EventRegistrationToken> m_process_token;
  std::optional<EventRegistrationToken> m_navigation_token;
  std::optional<EventRegistrationToken> m_new_window_token;
};

}  // namespace zt::win32
