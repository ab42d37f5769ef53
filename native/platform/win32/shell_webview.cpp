#include "platform/win32/shell_webview.h"

#include <cstdio>
#include <utility>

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

std::string hresult_text(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(hr));
  return code;
}

}  // namespace

std::shared_ptr<ShellWebView> ShellWebView::start(const CreateEnvironmentFn& create_environment, HWND parent,
                                                  const std::filesystem::path& user_data_folder, Handlers handlers) {
  std::shared_ptr<ShellWebView> view(new ShellWebView(parent, std::move(handlers)));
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
  fit_to_parent();
  m_controller->put_IsVisible(TRUE);
  finish({});
  return S_OK;
}

HRESULT ShellWebView::on_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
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
