/*
 * Runs one WebView2 page inside its own host window and turns the runtime's events into bus events
 * and handler calls. Creation is asynchronous: start makes the host and asks for a controller,
 * on_controller then hooks the events, fits and shows the view, and finish reports the outcome
 * once. Callbacks that need the view hold it weakly, so dropping the last shared pointer ends it
 * even while creation is pending. Event hooks return S_OK even when a query fails, and the
 * failures of creation travel through the ready handler instead.
 */
#include "platform/win32/child_webview.h"

#include <cstdio>
#include <utility>

#include "core/config.h"
#include "core/shell_notices.h"
#include "platform/win32/text.h"

namespace zt::win32 {

namespace {

using ControllerDone =
    Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using NewWindowRequested =
    Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using SourceChanged = Callback<ICoreWebView2SourceChangedEventHandler, IID_ICoreWebView2SourceChangedEventHandler,
                               ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*>;
using DownloadStarting =
    Callback<ICoreWebView2DownloadStartingEventHandler, IID_ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
             ICoreWebView2DownloadStartingEventArgs*>;
using DownloadStateChanged = Callback<ICoreWebView2StateChangedEventHandler, IID_ICoreWebView2StateChangedEventHandler,
                                      ICoreWebView2DownloadOperation*, IUnknown*>;

using ProcessFailed = Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;

// Takes over a string the runtime allocated with the COM task allocator and frees it after
// conversion; null gives an empty string.
std::string take_task_string(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

std::string hresult_text(HRESULT hr) {
  // Ten characters and the terminator fit in 16: E_FAIL prints as 0x80004005.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return code;
}

}  // namespace

// Answers why the page is gone, or nothing when the failure did not end it, as with a GPU or
// utility process or a renderer that is merely unresponsive.
std::optional<std::string> page_process_ended(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                              std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      return "ended";  // the whole runtime: every page with it
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      // Without a reason, a lost renderer is taken for a crash.
      if (!reason) return "crashed";
      switch (*reason) {
        case COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY: return "memory";
        case COREWEBVIEW2_PROCESS_FAILED_REASON_NORMAL_EXIT:
        case COREWEBVIEW2_PROCESS_FAILED_REASON_TERMINATED: return "ended";
        default: return "crashed";
      }
    default: return std::nullopt;
  }
}

// An error is returned only when there is no view to speak of: no environment or no host window.
// Later failures reach handlers.ready, and when the creation call itself fails, ready runs before
// start has returned. A returned view is therefore not yet a working one.
Result<std::shared_ptr<ChildWebView>> ChildWebView::start(ICoreWebView2Environment* environment, HWND main_window,
                                                          HostRect bounds, std::string label, Handlers handlers) {
  if (!environment) return make_error("the WebView2 runtime is not ready");
  auto host = ChildHostWindow::create(main_window, bounds);
  if (!host) return make_error(host.error());
  std::shared_ptr<ChildWebView> view(new ChildWebView(std::move(host.value()), std::move(label), std::move(handlers)));
  // The runtime keeps the completion handler until the controller is made. A weak pointer lets the
  // caller drop the view meanwhile, and the late callback then does nothing.
  std::weak_ptr<ChildWebView> weak = view;
  auto done = ControllerDone::make([weak](HRESULT status, ICoreWebView2Controller* controller) {
    auto self = weak.lock();
    return self ? self->on_controller(status, controller) : S_OK;
  });
  const HRESULT hr = environment->CreateCoreWebView2Controller(view->m_host.hwnd(), done.get());
  if (FAILED(hr))
    view->finish(make_error("cannot create the web view " + view->m_label + " (" + hresult_text(hr) + ")"));
  return view;
}

// A token is set only after its hook succeeded, so each one present implies a live interface to
// unhook from. The hooks go before Close, and the host window, being a member, is destroyed after
// this body, so the controller is closed while its parent still exists.
ChildWebView::~ChildWebView() {
  if (m_new_window_token) m_webview->remove_NewWindowRequested(*m_new_window_token);
  if (m_source_token) m_webview->remove_SourceChanged(*m_source_token);
  if (m_download_token) m_webview4->remove_DownloadStarting(*m_download_token);
  if (m_process_token) m_webview->remove_ProcessFailed(*m_process_token);
  if (m_controller) m_controller->Close();
}

HRESULT ChildWebView::on_controller(HRESULT status, ICoreWebView2Controller* controller) {
  // A missing controller counts as failure even with a success status; the message then shows
  // 0x00000000.
  if (FAILED(status) || !controller) {
    finish(make_error("cannot create the web view " + m_label + " (" + hresult_text(status) + ")"));
    return S_OK;
  }
  m_controller = ComPtr<ICoreWebView2Controller>(controller);
  if (FAILED(m_controller->get_CoreWebView2(m_webview.put())) || !m_webview) {
    finish(make_error("the web view " + m_label + " has no CoreWebView2"));
    return S_OK;
  }
  // The web view holds its handlers and this object holds the web view, so a strong pointer in a
  // handler would form a cycle that is never freed.
  std::weak_ptr<ChildWebView> weak = weak_from_this();
  auto requested = NewWindowRequested::make([weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_new_window(args) : S_OK;
  });
  EventRegistrationToken token{};
  const HRESULT hr = m_webview->add_NewWindowRequested(requested.get(), &token);
  if (FAILED(hr)) {
    finish(make_error("cannot hook the web view " + m_label + " (" + hresult_text(hr) + ")"));
    return S_OK;
  }
  // The same local token serves each hook in turn, so it is copied to its member before the next
  // call overwrites it.
  m_new_window_token = token;
  auto changed = SourceChanged::make([weak](ICoreWebView2*, ICoreWebView2SourceChangedEventArgs*) {
    auto self = weak.lock();
    return self ? self->on_source_changed() : S_OK;
  });
  const HRESULT source_hr = m_webview->add_SourceChanged(changed.get(), &token);
  if (FAILED(source_hr)) {
    finish(make_error("cannot hook the web view " + m_label + " (" + hresult_text(source_hr) + ")"));
    return S_OK;
  }
  m_source_token = token;
  auto failed = ProcessFailed::make([weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_process_failed(args) : S_OK;
  });
  // Unlike the two hooks above, this one and the download hook are optional: if either fails, the
  // view still starts, without those reports.
  if (SUCCEEDED(m_webview->add_ProcessFailed(failed.get(), &token))) m_process_token = token;
  // Downloads are hooked on runtimes that have them (ICoreWebView2_4).
  if (SUCCEEDED(m_webview->QueryInterface(IID_ICoreWebView2_4, reinterpret_cast<void**>(m_webview4.put())))) {
    auto download = DownloadStarting::make([weak](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
      auto self = weak.lock();
      return self ? self->on_download(args) : S_OK;
    });
    if (SUCCEEDED(m_webview4->add_DownloadStarting(download.get(), &token))) m_download_token = token;
  }
  // Moves made before the controller arrived changed only the host window, so the page takes the
  // host's present size here.
  fit_to_host();
  m_controller->put_IsVisible(TRUE);
  // Reported last, so that the ready handler meets a view already hooked, sized and visible.
  finish({});
  return S_OK;
}

HRESULT ChildWebView::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled with no new window given: the runtime opens nothing.
  args->put_Handled(TRUE);
  LPWSTR uri = nullptr;
  BOOL gesture = FALSE;
  args->get_Uri(&uri);
  args->get_IsUserInitiated(&gesture);
  // A missing address is still reported, as an empty one.
  std::string address = uri ? narrow(uri) : std::string();
  if (uri) CoTaskMemFree(uri);
  if (m_handlers.emit) send(bus_event::popup(address, m_label, gesture != FALSE));
  return S_OK;
}

HRESULT ChildWebView::on_source_changed() {
  // SourceChanged also fires for fragments and the history API, and may
  // repeat the address: only changes are reported, and never the blank page
  // or the application's own pages.
  LPWSTR source = nullptr;
  if (FAILED(m_webview->get_Source(&source)) || !source) return S_OK;
  std::string address = narrow(source);
  CoTaskMemFree(source);
  if (address == m_last_source) return S_OK;
  // Remembered before the filter below, so hidden addresses count as changes too: going from page
  // A to about:blank and back to A reports A twice, while a repeated A is reported once.
  m_last_source = address;
  if (address.empty() || address == "about:blank" || is_app_scheme_address(address)) return S_OK;
  // Stays true through later visits to the blank page. It goes out with each download's start,
  // telling whether this view had shown a web address by then.
  m_had_document = true;
  if (m_handlers.emit) send(bus_event::url_changed(m_label, address));
  return S_OK;
}

HRESULT ChildWebView::on_download(ICoreWebView2DownloadStartingEventArgs* args) {
  // Handled hides the runtime's own download dialog; the download itself goes on, since it is not
  // cancelled.
  args->put_Handled(TRUE);
  LPWSTR path_text = nullptr;
  args->get_ResultFilePath(&path_text);
  const std::string path = take_task_string(path_text);
  ComPtr<ICoreWebView2DownloadOperation> operation;
  std::string address;
  if (SUCCEEDED(args->get_DownloadOperation(operation.put())) && operation) {
    LPWSTR uri = nullptr;
    operation->get_Uri(&uri);
    address = take_task_string(uri);
  }
  // With nobody to tell, the download still runs, only unreported.
  if (!m_handlers.emit) return S_OK;
  send(bus_event::download_started(path, address, m_label, m_had_document));
  if (!operation) return S_OK;
  // The end is reported even after the view has gone, as long as the
  // download goes on; the handler is removed with the operation.
  auto emit = m_handlers.emit;
  auto changed = DownloadStateChanged::make([emit, path](ICoreWebView2DownloadOperation* sender, IUnknown*) {
    COREWEBVIEW2_DOWNLOAD_STATE state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    if (FAILED(sender->get_State(&state))) return S_OK;
    // A change back to in progress reports nothing, so an interrupted download that resumes and
    // completes reports both ends, in that order.
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) {
      auto e = bus_event::download_ended(path, DownloadEnd::Completed);
      emit(std::string(e.name), e.payload);
    }
    if (state == COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) {
      {
        auto e = bus_event::download_ended(path, DownloadEnd::Interrupted);
        emit(std::string(e.name), e.payload);
      }
    }
    return S_OK;
  });
  EventRegistrationToken token{};
  operation->add_StateChanged(changed.get(), &token);
  return S_OK;
}

HRESULT ChildWebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason;
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> detailed;
  COREWEBVIEW2_PROCESS_FAILED_REASON value{};
  // The reason needs the newer arguments interface. If that is absent or the call fails, the
  // reason stays empty and page_process_ended decides from the kind alone.
  if (SUCCEEDED(
          args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2, reinterpret_cast<void**>(detailed.put()))) &&
      SUCCEEDED(detailed->get_Reason(&value))) {
    reason = value;
  }
  auto why = page_process_ended(kind, reason);
  if (why && m_handlers.process_ended) m_handlers.process_ended(*why);
  return S_OK;
}

void ChildWebView::move(HostRect bounds) {
  // The host goes first because fit_to_host reads the new size from it.
  m_host.move(bounds);
  fit_to_host();
}

void ChildWebView::fit_to_host() {
  // Before the controller exists there is nothing to fit; on_controller does it on arrival.
  if (!m_controller) return;
  RECT client{};
  GetClientRect(m_host.hwnd(), &client);
  // Controller bounds are relative to the host, so its client rectangle, starting at 0,0, fills it
  // wherever it sits in the main window.
  m_controller->put_Bounds(client);
}

void ChildWebView::finish(Result<void> outcome) {
  // Only the first outcome counts. The flag is set before the handler runs, so a handler that
  // leads back here cannot cause a second report.
  if (m_reported) return;
  m_reported = true;
  if (m_handlers.ready) m_handlers.ready(std::move(outcome));
}

}  // namespace zt::win32
