#include "platform/win32/shell_webview.h"

#include <shlwapi.h>

#include <cstdio>
#include <utility>

#include "core/output.h"
#include "platform/win32/text.h"

namespace zt::win32 {

namespace {

using EnvironmentDone =
    Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerDone =
    Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
             IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using MessageReceived =
    Callback<ICoreWebView2WebMessageReceivedEventHandler, IID_ICoreWebView2WebMessageReceivedEventHandler,
             ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;

using ProcessFailed = Callback<ICoreWebView2ProcessFailedEventHandler, IID_ICoreWebView2ProcessFailedEventHandler,
                               ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>;
using NavigationStarting =
    Callback<ICoreWebView2NavigationStartingEventHandler, IID_ICoreWebView2NavigationStartingEventHandler,
             ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NewWindowRequested =
    Callback<ICoreWebView2NewWindowRequestedEventHandler, IID_ICoreWebView2NewWindowRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs*>;
using ResourceRequested =
    Callback<ICoreWebView2WebResourceRequestedEventHandler, IID_ICoreWebView2WebResourceRequestedEventHandler,
             ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;

const wchar_t* reason_phrase(int status) {
  switch (status) {
    case 200: return L"OK";
    case 204: return L"No Content";
    case 404: return L"Not Found";
    default: return L"";
  }
}

// Takes a string handed out by the runtime.
std::string take_task_string(LPWSTR text) {
  if (!text) return {};
  std::string out = narrow(text);
  CoTaskMemFree(text);
  return out;
}

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return code;
}

}  // namespace

std::shared_ptr<ShellWebView> ShellWebView::start(const CreateEnvironmentFn& create_environment, HWND parent,
                                                  const std::filesystem::path& user_data_folder, std::wstring origin,
                                                  Handlers handlers) {
  std::shared_ptr<ShellWebView> view(new ShellWebView(parent, std::move(origin), std::move(handlers)));
  std::weak_ptr<ShellWebView> weak = view;
  auto done = EnvironmentDone::make([weak](HRESULT status, ICoreWebView2Environment* environment) {
    auto self = weak.lock();
    return self ? self->on_environment(status, environment) : S_OK;
  });
  const HRESULT hr = create_environment(user_data_folder, done.get());
  if (FAILED(hr)) view->finish(make_error("cannot start the WebView2 runtime (" + hresult_text(hr) + ")"));
  return view;
}

ShellWebView::~ShellWebView() {
  if (m_message_hooked) m_webview->remove_WebMessageReceived(m_message_token);
  if (m_process_token) m_webview->remove_ProcessFailed(*m_process_token);
  if (m_navigation_token) m_webview->remove_NavigationStarting(*m_navigation_token);
  if (m_new_window_token) m_webview->remove_NewWindowRequested(*m_new_window_token);
  if (m_resource_hooked) {
    m_webview->remove_WebResourceRequested(m_resource_token);
    m_webview->RemoveWebResourceRequestedFilter((m_origin + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  if (m_controller) m_controller->Close();
}

HRESULT ShellWebView::on_environment(HRESULT status, ICoreWebView2Environment* environment) {
  if (FAILED(status) || !environment) {
    finish(make_error("cannot start the WebView2 runtime (" + hresult_text(status) + ")"));
    return S_OK;
  }
  m_environment = ComPtr<ICoreWebView2Environment>(environment);
  std::weak_ptr<ShellWebView> weak = weak_from_this();
  auto done = ControllerDone::make([weak](HRESULT controller_status, ICoreWebView2Controller* controller) {
    auto self = weak.lock();
    return self ? self->on_controller(controller_status, controller) : S_OK;
  });
  const HRESULT hr = m_environment->CreateCoreWebView2Controller(m_parent, done.get());
  if (FAILED(hr)) finish(make_error("cannot create the shell's web view (" + hresult_text(hr) + ")"));
  return S_OK;
}

HRESULT ShellWebView::on_controller(HRESULT status, ICoreWebView2Controller* controller) {
  if (FAILED(status) || !controller) {
    finish(make_error("cannot create the shell's web view (" + hresult_text(status) + ")"));
    return S_OK;
  }
  m_controller = ComPtr<ICoreWebView2Controller>(controller);
  if (FAILED(m_controller->get_CoreWebView2(m_webview.put())) || !m_webview) {
    finish(make_error("the shell's web view has no CoreWebView2"));
    return S_OK;
  }
  std::weak_ptr<ShellWebView> weak = weak_from_this();
  auto received = MessageReceived::make([weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_message(args) : S_OK;
  });
  const HRESULT hr = m_webview->add_WebMessageReceived(received.get(), &m_message_token);
  if (FAILED(hr)) {
    finish(make_error("cannot open the shell channel (" + hresult_text(hr) + ")"));
    return S_OK;
  }
  m_message_hooked = true;

  auto requested = ResourceRequested::make([weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_resource(args) : S_OK;
  });
  HRESULT filtered =
      m_webview->AddWebResourceRequestedFilter((m_origin + L"/*").c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (SUCCEEDED(filtered)) filtered = m_webview->add_WebResourceRequested(requested.get(), &m_resource_token);
  if (FAILED(filtered)) {
    finish(make_error("cannot serve the shell's files (" + hresult_text(filtered) + ")"));
    return S_OK;
  }
  m_resource_hooked = true;
  auto failed = ProcessFailed::make([weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_process_failed(args) : S_OK;
  });
  EventRegistrationToken process_token{};
  if (SUCCEEDED(m_webview->add_ProcessFailed(failed.get(), &process_token))) m_process_token = process_token;
  // The view's rules: without them another site could reach the channel.
  auto navigating = NavigationStarting::make([weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
    auto self = weak.lock();
    return self ? self->on_navigation(args) : S_OK;
  });
  auto new_window = NewWindowRequested::make([](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
    // Handled with no new window given: the runtime opens nothing.
    args->put_Handled(TRUE);
    return S_OK;
  });
  EventRegistrationToken token{};
  HRESULT ruled = m_webview->add_NavigationStarting(navigating.get(), &token);
  if (SUCCEEDED(ruled)) {
    m_navigation_token = token;
    ruled = m_webview->add_NewWindowRequested(new_window.get(), &token);
  }
  if (FAILED(ruled)) {
    finish(make_error("cannot keep the shell's view on its origin (" + hresult_text(ruled) + ")"));
    return S_OK;
  }
  m_new_window_token = token;
  fit_to_parent();
  m_controller->put_IsVisible(TRUE);
  finish({});
  return S_OK;
}

HRESULT ShellWebView::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
  // Only the shell document, on the application's own origin, may talk to us.
  LPWSTR source = nullptr;
  args->get_Source(&source);
  if (!take_task_string(source).starts_with(narrow(m_origin) + "/")) {
    std::fputs("shell channel: a message from another document was dropped\n", stderr);
    return S_OK;
  }
  // The shell posts strings; anything else (an object, a number) is not a
  // channel message and is dropped with a line on the error output.
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) {
    if (text) CoTaskMemFree(text);
    std::fputs("shell channel: a message that is not a string was dropped\n", stderr);
    return S_OK;
  }
  const std::string utf8 = narrow(text);
  CoTaskMemFree(text);
  if (m_handlers.message) m_handlers.message(utf8);
  return S_OK;
}

HRESULT ShellWebView::on_resource(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR uri_text = nullptr, method_text = nullptr;
  request->get_Uri(&uri_text);
  request->get_Method(&method_text);
  SchemeRequest scheme{take_task_string(uri_text), {}, take_task_string(method_text)};
  // Only the origin's own addresses: the filter's wildcard matches by prefix.
  const std::string prefix = narrow(m_origin) + "/";
  if (!scheme.uri.starts_with(prefix) || !m_handlers.serve) return S_OK;
  scheme.path = scheme.uri.substr(prefix.size());

  const SchemeResponse answer = m_handlers.serve(scheme);
  std::wstring headers;
  bool has_type = false;
  for (const auto& [name, value] : answer.headers) {
    headers += widen(name) + L": " + widen(value) + L"\r\n";
    has_type = has_type || name == "Content-Type";
  }
  if (!has_type && !answer.content_type.empty()) headers += L"Content-Type: " + widen(answer.content_type) + L"\r\n";
  ComPtr<IStream> body;
  *body.put() =
      SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()), static_cast<UINT>(answer.body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  const HRESULT hr = m_environment->CreateWebResourceResponse(body.get(), answer.status, reason_phrase(answer.status),
                                                              headers.c_str(), response.put());
  if (SUCCEEDED(hr) && response) args->put_Response(response.get());
  return S_OK;
}

HRESULT ShellWebView::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
  if (FAILED(args->get_ProcessFailedKind(&kind))) return S_OK;
  // Only the page's own process can be reloaded; when the whole runtime
  // ended there is nothing left to reload in.
  if (kind != COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED) return S_OK;
  ComPtr<ICoreWebView2ProcessFailedEventArgs2> detailed;
  COREWEBVIEW2_PROCESS_FAILED_REASON reason = COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
  if (SUCCEEDED(
          args->QueryInterface(IID_ICoreWebView2ProcessFailedEventArgs2, reinterpret_cast<void**>(detailed.put())))) {
    detailed->get_Reason(&reason);
  }
  write_line(std::string("the shell's web process ended (") +
             (reason == COREWEBVIEW2_PROCESS_FAILED_REASON_OUT_OF_MEMORY ? "memory limit" : "crash") +
             "); reloading the board");
  if (m_handlers.reloading) m_handlers.reloading();
  m_webview->Reload();
  return S_OK;
}

HRESULT ShellWebView::on_navigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  args->get_Uri(&uri);
  const std::string address = take_task_string(uri);
  if (!address.starts_with(narrow(m_origin) + "/") && address != "about:blank") args->put_Cancel(TRUE);
  return S_OK;
}

Result<void> ShellWebView::post_json(const std::string& json) {
  if (!m_webview) return make_error("the shell's web view is not ready");
  const HRESULT hr = m_webview->PostWebMessageAsJson(widen(json).c_str());
  if (FAILED(hr)) return make_error("cannot post to the shell (" + hresult_text(hr) + ")");
  return {};
}

void ShellWebView::fit_to_parent() {
  if (!m_controller) return;
  RECT client{};
  GetClientRect(m_parent, &client);
  m_controller->put_Bounds(client);
}

void ShellWebView::finish(Result<void> outcome) {
  if (m_reported) return;
  m_reported = true;
  if (m_handlers.ready) m_handlers.ready(std::move(outcome));
}

}  // namespace zt::win32
