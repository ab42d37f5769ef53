/*
 * Plays the WebView2 runtime in memory, so that host code can be driven without a browser. An
 * environment makes controllers, each owning one web view, and records them in a process-wide
 * Runtime where tests find them. The host registers handlers through the COM add_ methods; a test
 * then calls a page_ method, process_fails or a download's becomes, which invokes them directly
 * with made-up event arguments and passes back their answer where the event has one. Completion
 * handlers also run before the call that takes them returns, so no message loop is needed. Calls
 * from the host are recorded for tests to read.
 */
#include "fake_webview2.h"

#include <cstring>
#include <utility>
#include <vector>

namespace zt::fake_webview2 {

namespace {

// COM strings returned through an out parameter belong to the caller, who frees them with
// CoTaskMemFree, so they must come from the task allocator. The extra character is the terminator:
// three letters take four wchar_t. Returns null when the allocation fails.
LPWSTR task_copy(const std::wstring& text) {
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (out) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return out;
}

class FakeMessageArgs final
    : public Object<StubICoreWebView2WebMessageReceivedEventArgs, ICoreWebView2WebMessageReceivedEventArgs,
                    IID_ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  FakeMessageArgs(std::wstring source, std::wstring json, const std::wstring* text)
      : m_source(std::move(source)), m_json(std::move(json)) {
    // A null `text` marks a message that is not a JSON string. The flag is kept apart from the
    // text so that an empty string still counts as a string.
    if (text) m_text = *text, m_is_string = true;
  }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = task_copy(m_source);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = task_copy(m_json);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // As the runtime does: E_INVALIDARG when the message is not a string.
    if (!m_is_string) {
      *text = nullptr;
      return E_INVALIDARG;
    }
    *text = task_copy(m_text);
    return S_OK;
  }

 private:
  std::wstring m_source, m_json, m_text;
  bool m_is_string = false;
};

class FakeRequest final : public Object<StubICoreWebView2WebResourceRequest, ICoreWebView2WebResourceRequest,
                                        IID_ICoreWebView2WebResourceRequest> {
 public:
  FakeRequest(std::wstring uri, std::wstring method) : m_uri(std::move(uri)), m_method(std::move(method)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_copy(m_uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override {
    *method = task_copy(m_method);
    return S_OK;
  }

 private:
  std::wstring m_uri, m_method;
};

// Carries the request to the handlers and brings their response back to page_requests.
class FakeResourceArgs final
    : public Object<StubICoreWebView2WebResourceRequestedEventArgs, ICoreWebView2WebResourceRequestedEventArgs,
                    IID_ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit FakeResourceArgs(FakeRequest* request) : m_request(request) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    *request = m_request.get();
    // The caller receives a reference of its own and releases it, so one is added for it here.
    m_request->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Only the fake environment's responses exist here.
    response_put = win32::ComPtr<FakeResponse>(static_cast<FakeResponse*>(response));
    return S_OK;
  }
  // Stays empty until a handler answers; a later answer replaces an earlier one.
  win32::ComPtr<FakeResponse> response_put;

 private:
  win32::ComPtr<FakeRequest> m_request;
};

class FakeNewWindowArgs final
    : public Object<StubICoreWebView2NewWindowRequestedEventArgs, ICoreWebView2NewWindowRequestedEventArgs,
                    IID_ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  FakeNewWindowArgs(std::wstring uri, bool gesture) : m_uri(std::move(uri)), m_gesture(gesture) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_copy(m_uri);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* gesture) override {
    *gesture = m_gesture ? TRUE : FALSE;
    return S_OK;
  }
  // This is how a handler claims the request. Until one does, `handled` stays FALSE and
  // page_opens_window reports the window as not handled.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  BOOL handled = FALSE;

 private:
  std::wstring m_uri;
  bool m_gesture;
};

class FakeNavigationArgs final
    : public Object<StubICoreWebView2NavigationStartingEventArgs, ICoreWebView2NavigationStartingEventArgs,
                    IID_ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit FakeNavigationArgs(std::wstring uri) : m_uri(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = task_copy(m_uri);
    return S_OK;
  }
  // Keeps the handler's verdict for page_navigates to read once the handlers have run.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancelled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override {
    *value = cancelled;
    return S_OK;
  }
  BOOL cancelled = FALSE;

 private:
  std::wstring m_uri;
};

// Reports each change as a new document, a mere change of fragment included. It does not carry the
// address: handlers read that from the web view's get_Source.
class FakeSourceArgs final : public Object<StubICoreWebView2SourceChangedEventArgs, ICoreWebView2SourceChangedEventArgs,
                                           IID_ICoreWebView2SourceChangedEventArgs> {
 public:
  HRESULT STDMETHODCALLTYPE get_IsNewDocument(BOOL* value) override {
    *value = TRUE;
    return S_OK;
  }
};

class FakeDownloadArgs final
    : public Object<StubICoreWebView2DownloadStartingEventArgs, ICoreWebView2DownloadStartingEventArgs,
                    IID_ICoreWebView2DownloadStartingEventArgs> {
 public:
  FakeDownloadArgs(FakeDownload* download, std::wstring path) : m_download(download), m_path(std::move(path)) {}
  HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** operation) override {
    *operation = m_download.get();
    // The host may keep the operation beyond the event, so it gets its own reference; these
    // arguments go away when page_downloads returns.
    m_download->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override {
    *path = task_copy(m_path);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* value) override {
    *value = handled;
    return S_OK;
  }
  BOOL handled = FALSE;

 private:
  win32::ComPtr<FakeDownload> m_download;
  std::wstring m_path;
};

// Process failure arguments with an optional reason, so tests can play both a runtime that gives
// one and a runtime that knows just the kind of failure.
class FakeProcessFailedArgs final
    : public Object<StubICoreWebView2ProcessFailedEventArgs2, ICoreWebView2ProcessFailedEventArgs2,
                    IID_ICoreWebView2ProcessFailedEventArgs2> {
 public:
  FakeProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind, std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason)
      : m_kind(kind), m_reason(reason) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    // The second interface is the one that has get_Reason. Without a reason it is refused with
    // E_NOINTERFACE, and the host has to manage with the base interface. One pointer serves all
    // three ids, because the second interface derives from the base one.
    const bool second = IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs2);
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2ProcessFailedEventArgs) ||
        (second && m_reason)) {
      *out = static_cast<ICoreWebView2ProcessFailedEventArgs2*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
    *kind = m_kind;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Reason(COREWEBVIEW2_PROCESS_FAILED_REASON* reason) override {
    if (!m_reason) return E_NOTIMPL;
    *reason = *m_reason;
    return S_OK;
  }

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND m_kind;
  std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> m_reason;
};

// Understands a single wildcard, a star at the end, as a prefix match: "abc*" accepts "abc" and
// "abcd", and "*" alone accepts any address. A star elsewhere is compared literally. The empty
// check comes first because back() needs a character.
bool filter_matches(const std::wstring& filter, const std::wstring& uri) {
  if (!filter.empty() && filter.back() == L'*') return uri.starts_with(filter.substr(0, filter.size() - 1));
  return uri == filter;
}

}  // namespace

HRESULT FakeDownload::get_Uri(LPWSTR* uri) {
  *uri = task_copy(m_uri);
  return S_OK;
}

HRESULT FakeDownload::get_ResultFilePath(LPWSTR* path) {
  *path = task_copy(m_path);
  return S_OK;
}

HRESULT FakeDownload::get_State(COREWEBVIEW2_DOWNLOAD_STATE* state) {
  *state = m_state;
  return S_OK;
}

// Hands out the token as the key for removal. The map's smart pointer holds the handler, so the
// host may drop its own pointer after registering.
HRESULT FakeDownload::add_StateChanged(ICoreWebView2StateChangedEventHandler* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2StateChangedEventHandler>(handler));
  return S_OK;
}

// An unknown or already removed token erases nothing and still gives S_OK.
HRESULT FakeDownload::remove_StateChanged(EventRegistrationToken token) {
  m_handlers.erase(token.value);
  return S_OK;
}

void FakeDownload::becomes(COREWEBVIEW2_DOWNLOAD_STATE state) {
  // Stored before the handlers run, because the event passes no arguments and they learn the new
  // state through get_State.
  m_state = state;
  // Handlers may remove themselves while they run, which would invalidate the loop over the real
  // map. The copy also keeps them alive until the loop ends. A handler removed by an earlier one
  // in the same round is therefore still called.
  auto handlers = m_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, nullptr);
}

HRESULT FakeWebView::QueryInterface(REFIID riid, void** out) {
  if (!out) return E_POINTER;
  // The interfaces form one chain of inheritance, so the pointer to the newest one serves for all
  // the older ids. A request for anything beyond the fourth gets E_NOINTERFACE.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2) || IsEqualIID(riid, IID_ICoreWebView2_2) ||
      IsEqualIID(riid, IID_ICoreWebView2_3) || IsEqualIID(riid, IID_ICoreWebView2_4)) {
    *out = static_cast<ICoreWebView2_4*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT FakeWebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  // One counter serves all the events of this view, so a token is not repeated between its handler
  // maps.
  token->value = m_next_token++;
  m_process_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2ProcessFailedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_ProcessFailed(EventRegistrationToken token) {
  m_process_handlers.erase(token.value);
  return S_OK;
}

// Plays a process failure: the handlers share one arguments object and run before this returns.
// Without a reason they can obtain just the base interface.
void FakeWebView::process_fails(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                std::optional<COREWEBVIEW2_PROCESS_FAILED_REASON> reason) {
  win32::ComPtr<FakeProcessFailedArgs> args;
  *args.put() = new FakeProcessFailedArgs(kind, reason);
  auto handlers = m_process_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
}

HRESULT FakeWebView::add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                          EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_download_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2DownloadStartingEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_DownloadStarting(EventRegistrationToken token) {
  m_download_handlers.erase(token.value);
  return S_OK;
}

// Plays a page starting a download. The result holds the download, so a test can change its state
// later, even after the view has gone; `handled` tells whether a handler took over the runtime's
// own display.
FakeWebView::Started FakeWebView::page_downloads(const std::wstring& uri, const std::wstring& path) {
  Started started;
  *started.download.put() = new FakeDownload(uri, path);
  win32::ComPtr<FakeDownloadArgs> args;
  *args.put() = new FakeDownloadArgs(started.download.get(), path);
  auto handlers = m_download_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
  // A BOOL is an int in which any nonzero value means true, so it is compared with FALSE and not
  // with TRUE. With no handler registered the answer is false.
  started.handled = args->handled != FALSE;
  return started;
}

HRESULT FakeWebView::get_Source(LPWSTR* uri) {
  if (!uri) return E_POINTER;
  *uri = task_copy(m_source);
  return S_OK;
}

HRESULT FakeWebView::add_SourceChanged(ICoreWebView2SourceChangedEventHandler* handler, EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_source_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2SourceChangedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_SourceChanged(EventRegistrationToken token) {
  m_source_handlers.erase(token.value);
  return S_OK;
}

void FakeWebView::page_source_becomes(const std::wstring& uri) {
  // Set before the handlers run, as they ask get_Source for the new address. The event is raised
  // even when the address is the same as before, which leaves the filtering of repeats to the
  // host.
  m_source = uri;
  win32::ComPtr<FakeSourceArgs> args;
  *args.put() = new FakeSourceArgs();
  auto handlers = m_source_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
}

HRESULT FakeWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                            EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_new_window_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2NewWindowRequestedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_NewWindowRequested(EventRegistrationToken token) {
  m_new_window_handlers.erase(token.value);
  return S_OK;
}

// Returns true when a handler claimed the request. No window is opened in either case.
bool FakeWebView::page_opens_window(const std::wstring& uri, bool user_gesture) {
  win32::ComPtr<FakeNewWindowArgs> args;
  *args.put() = new FakeNewWindowArgs(uri, user_gesture);
  auto handlers = m_new_window_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
  return args->handled != FALSE;
}

HRESULT FakeWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                            EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_navigation_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2NavigationStartingEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_NavigationStarting(EventRegistrationToken token) {
  m_navigation_handlers.erase(token.value);
  return S_OK;
}

// Asks the handlers about a navigation and returns true when one cancelled it. The view's address
// and the recorded navigations stay as they were, whatever the answer; page_source_becomes plays
// the change of address.
bool FakeWebView::page_navigates(const std::wstring& uri) {
  win32::ComPtr<FakeNavigationArgs> args;
  *args.put() = new FakeNavigationArgs(uri);
  auto handlers = m_navigation_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
  return args->cancelled != FALSE;
}

HRESULT FakeWebView::add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                              EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_resource_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2WebResourceRequestedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_WebResourceRequested(EventRegistrationToken token) {
  m_resource_handlers.erase(token.value);
  return S_OK;
}

// Keeps the address pattern and ignores the resource context, so a filter applies to requests of
// any kind.
HRESULT FakeWebView::AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  if (!uri) return E_INVALIDARG;
  filters.emplace_back(uri);
  return S_OK;
}

HRESULT FakeWebView::RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT) {
  if (!uri) return E_INVALIDARG;
  // Removes all equal entries, so a pattern added twice is gone after one call.
  std::erase(filters, std::wstring(uri));
  return S_OK;
}

// Returns the response a handler gave, or an empty pointer when there was none. As in the real
// runtime, handlers hear just of requests that match a registered filter, so a host that forgets
// its filter gets no call here.
win32::ComPtr<FakeResponse> FakeWebView::page_requests(const std::wstring& uri, const std::wstring& method) {
  bool filtered = false;
  for (const std::wstring& filter : filters) filtered = filtered || filter_matches(filter, uri);
  if (!filtered) return {};
  win32::ComPtr<FakeRequest> request;
  *request.put() = new FakeRequest(uri, method);
  win32::ComPtr<FakeResourceArgs> args;
  *args.put() = new FakeResourceArgs(request.get());
  auto handlers = m_resource_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, args.get());
  return args->response_put;
}

HRESULT FakeWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                            EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2WebMessageReceivedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_WebMessageReceived(EventRegistrationToken token) {
  m_handlers.erase(token.value);
  return S_OK;
}

HRESULT FakeWebView::PostWebMessageAsJson(LPCWSTR json) {
  if (!json) return E_INVALIDARG;
  // Recorded in order for tests to read; no page receives it.
  posted_json.emplace_back(json);
  return S_OK;
}

void FakeWebView::page_posts(const std::wstring& json, const std::wstring* text) {
  // Handlers may remove themselves while they run: call a copy.
  auto handlers = m_handlers;
  for (auto& [token, handler] : handlers) {
    // Each handler gets fresh arguments. Their source is message_source, which is separate from
    // the address that get_Source returns.
    win32::ComPtr<FakeMessageArgs> args;
    *args.put() = new FakeMessageArgs(message_source, json, text);
    handler->Invoke(this, args.get());
  }
}

// Posts a string message in both forms a handler can ask for: the plain text and its JSON literal.
// Quotes and backslashes get a backslash, so a"b becomes "a\"b" with the outer quotes included.
void FakeWebView::page_posts_string(const std::wstring& text) {
  std::wstring json = L"\"";
  for (wchar_t c : text) {
    if (c == L'"' || c == L'\\') json += L'\\';
    json += c;
  }
  json += L'"';
  page_posts(json, &text);
}

// Records the navigation and takes on its address at once, without raising NavigationStarting or
// SourceChanged; a test raises those itself.
HRESULT FakeWebView::Navigate(LPCWSTR uri) {
  if (!uri) return E_INVALIDARG;
  navigations.emplace_back(uri);
  m_source = uri;
  return S_OK;
}

HRESULT FakeWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  document_scripts.emplace_back(script);
  // Completes at once with a fixed script id, the same for each script. The handler's own result
  // becomes the result of the call.
  return handler ? handler->Invoke(S_OK, L"1") : S_OK;
}

HRESULT FakeWebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (!script) return E_INVALIDARG;
  executed_scripts.emplace_back(script);
  // The script is recorded and not run. "null" is the JSON text the runtime gives for a script
  // without a value.
  return handler ? handler->Invoke(S_OK, L"null") : S_OK;
}

HRESULT FakeWebView::get_DocumentTitle(LPWSTR* title) {
  if (!title) return E_POINTER;
  *title = task_copy(m_title);
  return S_OK;
}

HRESULT FakeWebView::add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                              EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_title_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2DocumentTitleChangedEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_DocumentTitleChanged(EventRegistrationToken token) {
  m_title_handlers.erase(token.value);
  return S_OK;
}

HRESULT FakeWebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                        EventRegistrationToken* token) {
  if (!handler || !token) return E_POINTER;
  token->value = m_next_token++;
  m_loading_handlers.emplace(token->value, win32::ComPtr<ICoreWebView2ContentLoadingEventHandler>(handler));
  return S_OK;
}

HRESULT FakeWebView::remove_ContentLoading(EventRegistrationToken token) {
  m_loading_handlers.erase(token.value);
  return S_OK;
}

// The title is stored before the handlers run, because the event has no arguments and they read it
// through get_DocumentTitle.
void FakeWebView::page_title_becomes(const std::wstring& title) {
  m_title = title;
  auto handlers = m_title_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, nullptr);
}

void FakeWebView::page_commits() {
  // The event's arguments (IsErrorPage, NavigationId) are not read by the host.
  auto handlers = m_loading_handlers;
  for (auto& [token, handler] : handlers) handler->Invoke(this, nullptr);
}

HRESULT FakeController::get_ZoomFactor(double* factor) {
  if (!factor) return E_POINTER;
  *factor = m_zoom;
  return S_OK;
}

HRESULT FakeController::put_ZoomFactor(double factor) {
  m_zoom = factor;
  // Counts each call, including one that sets the factor it already had, so tests can detect
  // needless changes.
  ++zoom_changes;
  return S_OK;
}

// The web view is made together with its controller, so get_CoreWebView2 always has one to give.
FakeController::FakeController(HWND parent) : m_parent(parent) { *m_webview.put() = new FakeWebView(); }

HRESULT FakeController::get_CoreWebView2(ICoreWebView2** webview) {
  if (!webview) return E_POINTER;
  *webview = m_webview.get();
  m_webview->AddRef();
  return S_OK;
}

HRESULT FakeController::get_Bounds(RECT* bounds) {
  *bounds = m_bounds;
  return S_OK;
}

// Just stores the rectangle: no window is resized, and tests compare the value with the host
// window's client area.
HRESULT FakeController::put_Bounds(RECT bounds) {
  m_bounds = bounds;
  return S_OK;
}

HRESULT FakeController::get_IsVisible(BOOL* visible) {
  *visible = m_visible;
  return S_OK;
}

HRESULT FakeController::put_IsVisible(BOOL visible) {
  m_visible = visible;
  return S_OK;
}

HRESULT FakeController::get_ParentWindow(HWND* parent) {
  *parent = m_parent;
  return S_OK;
}

// Sets a flag and nothing more. The web view and its handler maps stay usable, which lets a test
// check after closing that the host removed its handlers.
HRESULT FakeController::Close() {
  m_closed = true;
  return S_OK;
}

HRESULT FakeEnvironment::CreateCoreWebView2Controller(
    HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  // A bad parent is refused through the return value alone: the completion handler is not called
  // and no controller is recorded.
  if (!IsWindow(parent)) return E_INVALIDARG;
  win32::ComPtr<FakeController> controller;
  *controller.put() = new FakeController(parent);
  // Recorded before the handler runs, so the controller can already be found from inside it. Its
  // index is the order of creation, and this reference keeps it alive after the host has let go.
  runtime().controllers.push_back(controller);
  return handler->Invoke(S_OK, controller.get());
}

HRESULT FakeEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                   ICoreWebView2WebResourceResponse** response) {
  if (!response) return E_POINTER;
  auto* made = new FakeResponse();
  made->status = status;
  // A null pointer becomes empty text, because a std::wstring must not be assigned from null.
  made->reason = reason ? reason : L"";
  made->headers = headers ? headers : L"";
  if (content) {
    // The stream is drained from its current position until a read fails or gives no bytes. A body
    // of 10000 bytes arrives as 4096, 4096 and 1808, and `got` is what keeps the unused rest of
    // the last chunk out.
    char chunk[4096];
    ULONG got = 0;
    while (SUCCEEDED(content->Read(chunk, sizeof chunk, &got)) && got > 0) made->body.append(chunk, got);
  }
  *response = made;
  return S_OK;
}

// Built on first use and shared by the whole process, so state left by one test is seen by the
// next unless reset_runtime comes between them.
Runtime& runtime() {
  static Runtime state;
  return state;
}

// Assigning a fresh Runtime drops the recorded controllers and folders and puts environment_status
// back to its default. A reference obtained from the old controllers is valid afterwards only if
// something else still holds them.
void reset_runtime() { runtime() = Runtime{}; }

// Has the loader function's parameters but uses just the data folder and the handler. The folder
// is noted before the status check, so a start that is made to fail still shows which one was
// asked for.
HRESULT create_environment(PCWSTR, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions*,
                           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  runtime().user_data_folders.emplace_back(user_data_folder ? user_data_folder : L"");
  // A test sets environment_status to play a runtime that cannot start: the handler then gets that
  // code and no environment.
  if (FAILED(runtime().environment_status)) return handler->Invoke(runtime().environment_status, nullptr);
  win32::ComPtr<FakeEnvironment> environment;
  *environment.put() = new FakeEnvironment();
  return handler->Invoke(S_OK, environment.get());
}

}  // namespace zt::fake_webview2
