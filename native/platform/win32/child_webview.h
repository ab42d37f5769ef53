// A child web view on Windows: a WebView2 controller filling its own child
// host window (win32/child_host.h) of the main window, with the hooks that
// report to the shell. A page's request for a new window opens nothing: it
// is reported as "crear-minipantalla-popup" (core/shell_notices.h) and the
// shell decides. Each change of the view's address is reported as
// "webview-url-changed" with "<label>;<address>". A download reports its
// start ("descarga-iniciada": path, address, label, whether the view had a
// page of its own) and its end ("descarga-estado": completed or interrupted);
// the runtime picks the file (a free name in the user's download folder) and
// its own download bubble stays hidden: the shell shows downloads.
#pragma once

#include <windows.h>
// windows.h first: the SDK's header needs its types.
#include <WebView2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/result.h"
#include "core/shell_notices.h"
#include "platform/win32/child_host.h"
#include "platform/win32/com.h"

namespace zt::win32 {

// How a failed process of the runtime counts for a page: a word when the
// page's own process ended, none when the page lives on (a hang, a frame's
// process, the GPU or a helper process, which the runtime restarts).
std::optional<std::string> page_process_ended(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                              std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason);

class ChildWebView : public std::enable_shared_from_this<ChildWebView> {
 public:
  struct Handlers {
    // Once: the view exists in its host window, or why it does not.
    std::function<void(Result<void>)> ready;
    // An event for the shell: its name and JSON payload.
    std::function<void(const std::string& event, const std::string& payload)> emit;
    // The page's process ended (ProcessFailed): "crashed", "memory" or
    // "ended", as on GTK; the shell shows the stopped panel and reloads it.
    std::function<void(const std::string& why)> process_ended;
  };

  // Makes the host window at `bounds` in `main_window` at once, and the web
  // view inside it when the runtime has it ready.
  static Result<std::shared_ptr<ChildWebView>> start(ICoreWebView2Environment* environment, HWND main_window,
                                                     HostRect bounds, std::string label, Handlers handlers);
  ~ChildWebView();
  ChildWebView(const ChildWebView&) = delete;
  ChildWebView& operator=(const ChildWebView&) = delete;

  const std::string& label() const { return m_label; }
  ChildHostWindow& host() { return m_host; }
  // Moves the host window and the view with it.
  void move(HostRect bounds);
  // The view's controller and core web view; null until it is ready.
  ICoreWebView2Controller* controller() const { return m_controller.get(); }
  ICoreWebView2* webview() const { return m_webview.get(); }

 private:
  ChildWebView(ChildHostWindow host, std::string label, Handlers handlers)
      : m_host(std::move(host)), m_label(std::move(label)), m_handlers(std::move(handlers)) {}
  HRESULT on_controller(HRESULT status, ICoreWebView2Controller* controller);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_source_changed();
  HRESULT on_download(ICoreWebView2DownloadStartingEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void fit_to_host();
  void finish(Result<void> outcome);
  // Hands one event of the bus to the layer, when it listens.
  void send(const BusEvent& event) const {
    if (m_handlers.emit) m_handlers.emit(std::string(event.name), event.payload);
  }

  ChildHostWindow m_host;
  std::string m_label;
  Handlers m_handlers;
  bool m_reported = false;
  ComPtr<ICoreWebView2Controller> m_controller;
  ComPtr<ICoreWebView2> m_webview;
  std::optional<EventRegistrationToken> m_new_window_token;
  std::optional<EventRegistrationToken> m_source_token;
  ComPtr<ICoreWebView2_4> m_webview4;
  std::optional<EventRegistrationToken> m_download_token;
  std::optional<EventRegistrationToken> m_process_token;
  bool m_had_document = false;
  std::string m_last_source;
};

}  // namespace zt::win32
