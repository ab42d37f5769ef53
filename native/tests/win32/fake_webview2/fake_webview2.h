// A fake WebView2 runtime for the Win32 layer's tests under Wine, where no
// real runtime exists: environment, controller, core web view and the web
// message event, implemented on the SDK's own COM interfaces (the generated
// stubs answer E_NOTIMPL for everything not written here). Completion
// handlers run at once, inside the call that starts them.
#pragma once

#include <windows.h>
// windows.h first: the SDK's header needs its types.
#include <WebView2.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fake_webview2_stubs.h"
#include "platform/win32/com.h"

namespace zt::fake_webview2 {

// Reference counting and QueryInterface for one SDK interface.
template <typename Stub, typename Interface, const IID& iid>
class Object : public Stub {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {
      *out = static_cast<Interface*>(this);
      this->AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~Object() = default;

 private:
  std::atomic<ULONG> m_refs{1};
};

// A response the host made with the environment's CreateWebResourceResponse.
class FakeResponse final : public Object<StubICoreWebView2WebResourceResponse, ICoreWebView2WebResourceResponse,
                                         IID_ICoreWebView2WebResourceResponse> {
 public:
  int status = 0;
  std::wstring reason, headers;
  std::string body;  // the content stream, read whole
};

// A download the fake page started; the test moves its state.
class FakeDownload final : public Object<StubICoreWebView2DownloadOperation, ICoreWebView2DownloadOperation,
                                         IID_ICoreWebView2DownloadOperation> {
 public:
  FakeDownload(std::wstring uri, std::wstring path) : m_uri(std::move(uri)), m_path(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override;
  HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) override;
  HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                             EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
  void becomes(COREWEBVIEW2_DOWNLOAD_STATE state);

 private:
  std::wstring m_uri, m_path;
  COREWEBVIEW2_DOWNLOAD_STATE m_state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2StateChangedEventHandler>> m_handlers;
  std::int64_t m_next_token = 1;
};

// The core web view, as far as ICoreWebView2_4 (downloads); it answers for
// each interface of that chain.
class FakeWebView final : public Object<StubICoreWebView2_4, ICoreWebView2_4, IID_ICoreWebView2_4> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;
  HRESULT STDMETHODCALLTYPE Reload() override {
    ++reloads;
    return S_OK;
  }
  int reloads = 0;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken token) override;
  // A process of the runtime fails; `reason` absent: a runtime too old to
  // give one (no ICoreWebView2ProcessFailedEventArgs2).
  void process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind, std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason);
  std::size_t process_handlers() const { return m_process_handlers.size(); }
  HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
  // The page starts a download of `uri` that the runtime would save at
  // `path`; answers whether a handler took it over (Handled) and the download.
  struct Started {
    bool handled = false;
    win32::ComPtr<FakeDownload> download;
  };
  Started page_downloads(const std::wstring& uri, const std::wstring& path);
  std::size_t download_handlers() const { return m_download_handlers.size(); }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri,
                                                          COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;

  // The page's side: window.chrome.webview.postMessage(value), with `json`
  // the value as JSON and `text` set when the value is a string.
  // The document that posts (the shell's own unless a test says otherwise).
  void page_posts(const std::wstring& json, const std::wstring* text);
  std::wstring message_source = L"https://app.zentile.invalid/index.html";
  void page_posts_string(const std::wstring& text);
  // The page loads `uri`: when a filter matches it (a "*" at the end of a
  // filter matches any rest), the handlers may answer; the response they
  // put, or none (the network would be asked).
  // The page asks for a new window (window.open, a link with a target);
  // answers true when a handler marked it handled, so nothing opens.
  bool page_opens_window(const std::wstring& uri, bool user_gesture);
  // The view's address becomes `uri` (a load, a fragment, the history API).
  void page_source_becomes(const std::wstring& uri);
  win32::ComPtr<FakeResponse> page_requests(const std::wstring& uri, const std::wstring& method = L"GET");

  // Loads, scripts and history, as the host asked for them.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE GoBack() override {
    ++backs;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GoForward() override {
    ++forwards;
    return S_OK;
  }
  std::vector<std::wstring> navigations, document_scripts, executed_scripts;
  int backs = 0, forwards = 0;
  // The page's title and the commit of a load, with their events.
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
  void page_title_becomes(const std::wstring& title);
  void page_commits();

  std::vector<std::wstring> posted_json;  // what the host posted, in order
  std::size_t message_handlers() const { return m_handlers.size(); }
  std::size_t resource_handlers() const { return m_resource_handlers.size(); }
  std::size_t new_window_handlers() const { return m_new_window_handlers.size(); }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  // The page starts a navigation to `uri`; answers whether a handler cancelled it.
  bool page_navigates(const std::wstring& uri);
  std::size_t navigation_handlers() const { return m_navigation_handlers.size(); }
  std::size_t source_handlers() const { return m_source_handlers.size(); }
  std::vector<std::wstring> filters;

 private:
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2WebMessageReceivedEventHandler>> m_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2WebResourceRequestedEventHandler>> m_resource_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2NewWindowRequestedEventHandler>> m_new_window_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2SourceChangedEventHandler>> m_source_handlers;
  std::wstring m_source = L"about:blank";
  std::wstring m_title;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2NavigationStartingEventHandler>> m_navigation_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2DocumentTitleChangedEventHandler>> m_title_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2ContentLoadingEventHandler>> m_loading_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2DownloadStartingEventHandler>> m_download_handlers;
  std::map<std::int64_t, win32::ComPtr<ICoreWebView2ProcessFailedEventHandler>> m_process_handlers;
  std::int64_t m_next_token = 1;
};

class FakeController final
    : public Object<StubICoreWebView2Controller, ICoreWebView2Controller, IID_ICoreWebView2Controller> {
 public:
  explicit FakeController(HWND parent);
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* factor) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double factor) override;
  int zoom_changes = 0;
  HRESULT STDMETHODCALLTYPE Close() override;

  FakeWebView& webview() { return *m_webview.get(); }
  bool closed() const { return m_closed; }

 private:
  HWND m_parent;
  RECT m_bounds{};
  BOOL m_visible = FALSE;
  double m_zoom = 1.0;
  bool m_closed = false;
  win32::ComPtr<FakeWebView> m_webview;
};

class FakeEnvironment final
    : public Object<StubICoreWebView2Environment, ICoreWebView2Environment, IID_ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
};

// What the fake runtime made, for the tests to look at and drive.
struct Runtime {
  HRESULT environment_status = S_OK;  // what environment creation reports
  std::vector<win32::ComPtr<FakeController>> controllers;
  std::vector<std::wstring> user_data_folders;
};
Runtime& runtime();
void reset_runtime();

// CreateCoreWebView2EnvironmentWithOptions of the fake runtime.
HRESULT create_environment(PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace zt::fake_webview2
