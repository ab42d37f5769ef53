#include "platform/win32/win32_window_layer.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "core/commands.h"
#include "core/config.h"
#include "core/host_api_js.h"
#include "core/output.h"
#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "core/start_plan.h"
#include "platform/win32/child_webview.h"
#include "platform/win32/launch.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/webview2_loader.h"

namespace zt {
namespace win32 {
namespace {

constexpr char kNotificationsUnavailable[] = "desktop notifications are not available on Windows yet";
// Every view is in the default container's browsing data (the WebView2
// environment's one user-data folder).
constexpr char kContainersUnavailable[] = "containers are not available on Windows yet";
constexpr wchar_t kMainClass[] = L"ZentileMain";

using ScriptAdded = Callback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using TitleChanged = Callback<ICoreWebView2DocumentTitleChangedEventHandler,
                              IID_ICoreWebView2DocumentTitleChangedEventHandler, ICoreWebView2*, IUnknown*>;
using ContentLoading = Callback<ICoreWebView2ContentLoadingEventHandler, IID_ICoreWebView2ContentLoadingEventHandler,
                                ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>;

std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The door through which other threads hand work to the main thread: each
// task is queued and the main window is told by a posted message. Every
// poster shares it; once closed, posting is refused and queued tasks are
// dropped unrun, so nothing reaches a freed layer.
class PostGate {
 public:
  static std::shared_ptr<PostGate> make() { return std::make_shared<PostGate>(); }

  bool post(EventBus::Task task) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return false;
    m_tasks.push_back(std::move(task));
    if (m_window) PostMessageW(m_window, kRunPostedWork, 0, 0);
    return true;
  }
  // Work queued before the window existed runs once it does.
  void attach(HWND window) {
    std::lock_guard lock(m_mutex);
    m_window = window;
    if (!m_tasks.empty()) PostMessageW(m_window, kRunPostedWork, 0, 0);
  }
  // On the main thread: runs what is queued, each task unless the gate closed meanwhile.
  void run_posted() {
    std::deque<EventBus::Task> tasks;
    {
      std::lock_guard lock(m_mutex);
      tasks.swap(m_tasks);
    }
    for (auto& task : tasks) {
      if (is_open()) task();
    }
  }
  void close() {
    std::deque<EventBus::Task> dropped;
    std::lock_guard lock(m_mutex);
    m_open = false;
    m_window = nullptr;
    dropped.swap(m_tasks);
  }
  bool is_open() {
    std::lock_guard lock(m_mutex);
    return m_open;
  }

 private:
  std::mutex m_mutex;
  bool m_open = true;
  HWND m_window = nullptr;
  std::deque<EventBus::Task> m_tasks;
};

// One child web view of the layer and what the layer keeps of it.
struct Child {
  std::string label;
  std::string url;
  Rect rect;
  std::shared_ptr<ChildWebView> view;
  bool ready = false;  // the runtime made the controller
  bool visible = true;
  double zoom = 1.0;
  // Popups and address changes reach the bus once the shell hooked the view.
  std::shared_ptr<std::atomic<bool>> hooked = std::make_shared<std::atomic<bool>>(false);
  std::optional<EventRegistrationToken> title_token, loading_token;

  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    // The layer's own handlers go before the view does.
    ICoreWebView2* webview = view ? view->webview() : nullptr;
    if (!webview) return;
    if (title_token) webview->remove_DocumentTitleChanged(*title_token);
    if (loading_token) webview->remove_ContentLoading(*loading_token);
  }
  ICoreWebView2* webview() const { return ready && view ? view->webview() : nullptr; }
  ICoreWebView2Controller* controller() const { return ready && view ? view->controller() : nullptr; }
};

HostRect host_rect(const Rect& r) { return HostRect{r.x, r.y, r.width, r.height}; }

ProcessEnd process_end(const std::string& why) {
  if (why == "crashed") return ProcessEnd::Crashed;
  if (why == "memory") return ProcessEnd::MemoryLimit;
  return ProcessEnd::Other;
}

class Layer final : public Win32WindowLayer {
 public:
  explicit Layer(CreateEnvironmentFn create_environment)
      : m_create_environment(std::move(create_environment)),
        m_gate(PostGate::make()),
        m_bus(
            std::make_shared<EventBus>([gate = m_gate](EventBus::Task task) { return gate->post(std::move(task)); })) {}

  ~Layer() override {
    m_gate->close();
    m_loop_ended = true;
    if (m_shell_listener) m_bus->unlisten(*m_shell_listener);
    drop_window_parts();
    if (m_window) {
      SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
      DestroyWindow(m_window);
    }
  }

  // --- Registrations -----------------------------------------------------------
  void register_scheme(std::string scheme, SchemeHandler handler) override {
    // Only the shell's own files are served; WebView2 has no other scheme of
    // ours (the popup scheme's requests never happen: new windows are
    // refused in the hooks).
    if (scheme == kAppScheme) m_serve_app = std::move(handler);
  }
  void set_webview_event_log(WebviewEventLog log) override { m_event_log = std::move(log); }
  void set_setup(SetupFn setup) override { m_setup = std::move(setup); }
  void set_command_dispatcher(CommandDispatcher dispatcher) override { m_dispatcher = std::move(dispatcher); }
  // Windows has no updater yet: the check offers nothing, an install is refused.
  void set_updater(std::shared_ptr<Updater>) override {}
  // WebView2 has no settings for the engine's caches and memory limits.
  void set_engine_tuning(EngineTuning) override {}

  Result<void> run(const AppConfig& config) override {
    if (auto r = start(config); !r) return r;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    m_loop_ended = true;
    if (m_failure) return make_error(*m_failure);
    return {};
  }
  Result<void> start(const AppConfig& config) override;
  void quit() override {
    if (m_window) DestroyWindow(m_window);
  }

  // --- Native side ---------------------------------------------------------------
  AppHandle app_handle() override { return AppHandle(m_bus); }

  // The native object is the view's ICoreWebView2 (null until the runtime made it).
  Result<void> run_on_main(std::string label, MainThreadFn fn) override {
    if (m_loop_ended) return make_error("the event loop has ended");
    if (label == "main") {
      if (m_shell && m_shell->webview()) fn(m_shell->webview());
      return {};
    }
    if (Child* child = find_child(label); child && child->webview()) fn(child->webview());
    return {};
  }
  std::optional<Rect> webview_rect(const std::string& label) const override {
    const Child* child = find_child(label);
    if (!child) return std::nullopt;
    return child->rect;
  }

  HWND main_window() const override { return m_window; }
  HWND host_window(std::string_view label) const override {
    const Child* child = find_child(label);
    return child && child->view ? child->view->host().hwnd() : nullptr;
  }

  // --- HostOps -------------------------------------------------------------------------
  bool has_webview(std::string_view label) const override {
    if (label == "main") return m_shell != nullptr;
    return find_child(label) != nullptr;
  }

  // Scripts for child pages run in the page's own world: WebView2's
  // ExecuteScript has no isolated world.
  Result<void> evaluate_script(const std::string& label, const std::string& js) override {
    return run_on_main(label, [&js](NativeView* native) {
      static_cast<ICoreWebView2*>(native)->ExecuteScript(widen(js).c_str(), nullptr);
    });
  }
  Result<void> set_clip(const std::string& label, ClipRequest clip) override {
    return on_child(label, [&clip](Child& c) { c.view->host().set_clip(clip); });
  }
  Result<void> raise(const std::string& label) override {
    return on_child(label, [](Child& c) { c.view->host().raise(); });
  }
  // The host window takes the pointer or nothing. Keys follow the pointer:
  // a page in the back that takes clicks is not kept from the keyboard yet.
  Result<void> set_interactive(const std::string& label, bool pointer, bool /*keyboard*/) override {
    return on_child(label, [pointer](Child& c) { c.view->host().set_input(pointer); });
  }
  Result<void> install_hooks(const std::string& label) override {
    return on_child(label, [](Child& c) { *c.hooked = true; });
  }
  Result<void> navigate_history(const std::string& label, bool back) override {
    return run_on_main(label, [back](NativeView* native) {
      auto* webview = static_cast<ICoreWebView2*>(native);
      if (back) {
        webview->GoBack();
      } else {
        webview->GoForward();
      }
    });
  }
  Result<void> set_zoom(const std::string& label, double factor) override {
    if (m_loop_ended) return make_error("the event loop has ended");
    Child* child = find_child(label);
    if (!child) return {};
    child->zoom = factor;
    // The shell re-sends every view's zoom every few seconds; only a change relays out the page.
    if (ICoreWebView2Controller* controller = child->controller()) {
      double now = 0;
      if (FAILED(controller->get_ZoomFactor(&now)) || now != factor) controller->put_ZoomFactor(factor);
    }
    return {};
  }
  Result<void> open_url(const std::string& url) override { return open_address(url); }
  Result<void> show_in_folder(const std::string& path) override { return show_file_in_folder(path); }
  Result<void> set_notification_permission(const std::string&, const std::string&, bool) override {
    return make_error(kNotificationsUnavailable);
  }
  void remove_container(const std::string&, std::function<void(Result<void>)> done) override {
    done(make_error(kContainersUnavailable));
  }
  Result<void> set_webview_notifications(const std::string&, const std::string&, bool) override {
    return make_error(kNotificationsUnavailable);
  }
  Result<void> emit(const std::string& event, const std::string& payload) override {
    return m_bus->emit(event, payload);
  }

  // --- WindowPrimitives ------------------------------------------------------------------
  std::vector<std::string> webview_labels() const override {
    std::vector<std::string> out;
    out.reserve(m_children.size());
    for (const auto& [label, child] : m_children) out.push_back(label);
    return out;
  }
  Result<void> create_webview(const CreateWebview& request) override;
  Result<void> show_webview(const std::string& label) override {
    return with_child(label, [](Child& c) { show(c, true); });
  }
  Result<void> hide_webview(const std::string& label) override {
    return with_child(label, [](Child& c) { show(c, false); });
  }
  Result<void> close_webview(const std::string& label) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    m_children.erase(it);
    return {};
  }
  Result<void> reload_webview(const std::string& label) override {
    // A view not made yet loads its page once it is.
    return with_child(label, [](Child& c) {
      if (ICoreWebView2* webview = c.webview()) webview->Reload();
    });
  }
  Result<void> focus_webview(const std::string& label) override {
    constexpr auto kReason = COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC;
    if (label == "main") {
      if (!m_shell) return make_error("the main window does not exist");
      if (ICoreWebView2Controller* c = m_shell->controller()) c->MoveFocus(kReason);
      return {};
    }
    return with_child(label, [](Child& c) {
      if (ICoreWebView2Controller* controller = c.controller()) controller->MoveFocus(kReason);
    });
  }
  Result<void> set_webview_position(const std::string& label, int x, int y) override {
    return with_child(label, [x, y](Child& c) {
      c.rect.x = x, c.rect.y = y;
      c.view->move(host_rect(c.rect));
    });
  }
  Result<void> set_webview_size(const std::string& label, int width, int height) override {
    if (width < 0 || height < 0) return make_error("a web view's size cannot be negative");
    return with_child(label, [width, height](Child& c) {
      c.rect.width = width, c.rect.height = height;
      c.view->move(host_rect(c.rect));
    });
  }
  Result<std::string> webview_session_state(const std::string& label) override {
    if (!find_child(label)) return make_error(webview_not_found(label));
    return make_error("a web view's session state is not available on Windows yet");
  }
  // The start plan is kept, but Windows makes no views from it at start.
  std::vector<PlannedView> take_prepared_webviews() override { return {}; }
  Result<void> save_start_plan(const StartPlan& plan) override {
    if (m_plan_file.empty()) return make_error("the main window does not exist");
    return write_start_plan(m_plan_file, plan);
  }
  Result<void> lift_webview(const LiftRequest& request) override {
    if (!find_child(request.label)) return make_error(webview_not_found(request.label));
    return make_error("lifting a panel is not available on Windows yet");
  }
  Result<void> move_lift(int, int) override { return make_error("no panel is lifted"); }
  Result<void> drop_lift() override { return {}; }
  void check_for_update(Reply done) override { done(nlohmann::json(nullptr)); }
  void install_update(Reply done) override { done(make_error("updates are off on Windows: there is no updater yet")); }
  void cancel_update(Reply done) override { done(nlohmann::json(nullptr)); }

 private:
  using Children = std::map<std::string, std::unique_ptr<Child>, std::less<>>;

  static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = reinterpret_cast<Layer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case kRunPostedWork: self->m_gate->run_posted(); return 0;
      case WM_SIZE:
        if (self->m_shell) self->m_shell->fit_to_parent();
        return 0;
      case WM_DESTROY: self->window_destroyed(); return 0;
      default: return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  // The views inside go with the window: nothing may touch them later.
  void window_destroyed() {
    drop_window_parts();
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    m_window = nullptr;
    m_loop_ended = true;
    m_gate->close();
    PostQuitMessage(0);
  }
  void drop_window_parts() {
    m_children.clear();
    m_shell.reset();
  }

  Child* find_child(std::string_view label) const {
    auto it = m_children.find(label);
    return it == m_children.end() ? nullptr : it->second.get();
  }
  template <class Fn>
  Result<void> with_child(const std::string& label, Fn fn) {
    Child* child = find_child(label);
    if (!child) return make_error(webview_not_found(label));
    fn(*child);
    return {};
  }
  // Host-window operations act on child views only; refused once the loop
  // ended; a label that names no view is a no-op.
  template <class Fn>
  Result<void> on_child(const std::string& label, Fn fn) {
    if (label == "main") {
      return make_error(std::string(kMainIsNotAChildView));
    }
    if (m_loop_ended) return make_error("the event loop has ended");
    if (Child* child = find_child(label)) fn(*child);
    return {};
  }
  static void show(Child& c, bool visible) {
    c.visible = visible;
    ShowWindow(c.view->host().hwnd(), visible ? SW_SHOWNA : SW_HIDE);
    if (ICoreWebView2Controller* controller = c.controller()) controller->put_IsVisible(visible ? TRUE : FALSE);
  }

  // Calls window.__ZENTILE_INTERNAL__.dispatch(kind, a, b) in the shell.
  void notify_shell(const ShellNotice& notice) {
    if (!m_shell || !m_shell->webview()) return;
    nlohmann::json message = {{"zentile", "notice"}, {"kind", std::string(notice.kind)}, {"a", notice.a}};
    if (notice.b) message["b"] = *notice.b;
    (void)m_shell->post_json(dump(message));
  }

  void shell_ready(Result<void> outcome);
  void load_shell();
  void shell_message(const std::string& text);
  void child_ready(const std::string& label, Result<void> outcome);
  void prepare_child(Child& c);

  CreateEnvironmentFn m_create_environment;
  std::atomic<bool> m_loop_ended{false};
  std::shared_ptr<PostGate> m_gate;
  std::shared_ptr<EventBus> m_bus;
  std::optional<EventBus::ListenerId> m_shell_listener;
  SchemeHandler m_serve_app;
  WebviewEventLog m_event_log;
  SetupFn m_setup;
  CommandDispatcher m_dispatcher;
  std::optional<std::string> m_failure;  // why the shell's view could not be made
  bool m_shell_made = false;
  std::wstring m_start_url;

  HWND m_window = nullptr;
  std::shared_ptr<ShellWebView> m_shell;
  Children m_children;
  std::filesystem::path m_plan_file;
};

// ---------------------------------------------------------------------------
// Start-up

Result<void> Layer::start(const AppConfig& config) {
  if (m_window) return make_error("the main window exists already");
  // WebView2 runs on a single-threaded apartment.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return make_error("cannot start COM on the main thread");
  auto profile = profile_folder(config.identifier);
  if (!profile) return Error{profile.error()};
  m_plan_file = profile.value() / L"start-plan.json";

  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    wc.lpszClassName = kMainClass;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) return make_error("cannot register the main window class");
  // The configured size is the client area's.
  RECT frame{0, 0, config.main_window.width, config.main_window.height};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  m_window =
      CreateWindowExW(0, kMainClass, widen(config.main_window.title).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                      CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!m_window) return make_error("cannot create the main window: error " + std::to_string(GetLastError()));
  SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_gate->attach(m_window);

  // Events of the bus reach the shell's listeners.
  m_shell_listener =
      m_bus->listen(std::string(EventBus::kAllEvents), [this](const std::string& event, const std::string& payload) {
        notify_shell(notice::bus_event(event, payload));
      });

  ShellWebView::Handlers handlers;
  m_start_url = std::wstring(kWindowsAppOrigin) + L"/" + widen(config.main_window.start_document);
  handlers.ready = [this](Result<void> outcome) { shell_ready(std::move(outcome)); };
  handlers.message = [this](const std::string& text) { shell_message(text); };
  handlers.serve = [this](const SchemeRequest& request) {
    if (!m_serve_app) return SchemeResponse{404, "text/plain; charset=utf-8", "Not found", {}};
    return m_serve_app(request);
  };
  handlers.reloading = [this] { m_children.clear(); };
  m_shell = ShellWebView::start(m_create_environment, m_window, webview2_user_data(profile.value()),
                                std::wstring(kWindowsAppOrigin), std::move(handlers));
  if (m_failure) {
    const std::string why = *m_failure;
    DestroyWindow(m_window);
    return make_error(why);
  }
  if (m_shell_made) load_shell();
  ShowWindow(m_window, SW_SHOWDEFAULT);
  if (m_setup) {
    if (auto r = m_setup(app_handle()); !r) return make_error("setting up the application failed: " + r.error());
  }
  return {};
}

void Layer::shell_ready(Result<void> outcome) {
  if (!outcome) {
    // Reported by start() when it happens at once, else by run() once the window closed.
    m_failure = outcome.error();
    write_line("the shell's web view could not be made: " + outcome.error());
    if (m_window && m_shell) PostMessageW(m_window, WM_CLOSE, 0, 0);
    return;
  }
  m_shell_made = true;
  // The runtime may finish inside ShellWebView::start, before the layer holds the view.
  if (m_shell) load_shell();
}

void Layer::load_shell() {
  ICoreWebView2* webview = m_shell->webview();
  if (!webview) return;
  // The shell's half of the protocol, in the top document of the
  // application's own origin only, then the start document.
  const std::string script =
      "if (window === window.top && location.origin === '" + narrow(kWindowsAppOrigin) + "') " + host_api_script();
  std::weak_ptr<ShellWebView> weak = m_shell;
  auto added = ScriptAdded::make([weak, url = m_start_url](HRESULT status, LPCWSTR) {
    auto shell = weak.lock();
    if (!shell || !shell->webview()) return S_OK;
    if (FAILED(status)) write_line("the shell's script interface could not be added; the board has no host");
    shell->webview()->Navigate(url.c_str());
    return S_OK;
  });
  const HRESULT hr = webview->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), added.get());
  if (FAILED(hr)) {
    write_line("the shell's script interface could not be added; the board has no host");
    webview->Navigate(m_start_url.c_str());
  }
}

void Layer::shell_message(const std::string& text) {
  // {"call": n, "message": the call's JSON text}; without its number a call
  // cannot be answered, so it is dropped with a line on the error output.
  const auto envelope = nlohmann::json::parse(text, nullptr, false);
  if (!envelope.is_object() || !envelope.contains("call") || !envelope["call"].is_number_integer() ||
      !envelope.contains("message") || !envelope["message"].is_string()) {
    std::fputs("shell channel: a call without its number was dropped\n", stderr);
    return;
  }
  const auto call = envelope["call"].get<std::int64_t>();
  std::weak_ptr<ShellWebView> weak = m_shell;
  handle_shell_message(envelope["message"].get<std::string>(), m_dispatcher, *this,
                       [weak, call](Result<nlohmann::json> result) {
                         auto shell = weak.lock();
                         if (!shell) return;
                         nlohmann::json answer = {{"zentile", "answer"}, {"call", call}, {"ok", result.ok()}};
                         if (result) {
                           answer["value"] = dump(result.value());
                         } else {
                           answer["error"] = error_answer(result);
                         }
                         (void)shell->post_json(dump(answer));
                       });
}

// ---------------------------------------------------------------------------
// Child web views

Result<void> Layer::create_webview(const CreateWebview& r) {
  if (!m_window) return make_error("the main window does not exist");
  if (!m_shell || !m_shell->environment()) return make_error("the WebView2 runtime is not ready");
  if (auto bad = new_webview_error(r, m_children.contains(r.label))) return make_error(*bad);
  if (!r.container.empty()) return make_error(kContainersUnavailable);
  if (!r.session_state.empty()) write_line("web view " + r.label + ": session states are not restored on Windows yet");

  auto child = std::make_unique<Child>();
  child->label = r.label;
  child->url = r.url;
  child->rect = Rect{r.x, r.y, r.width, r.height};
  ChildWebView::Handlers handlers;
  handlers.ready = [this, label = r.label](Result<void> outcome) { child_ready(label, std::move(outcome)); };
  // Downloads go on after their view has gone: the bus, not the layer, hears of them.
  handlers.emit = [app = app_handle(), hooked = child->hooked](const std::string& event, const std::string& payload) {
    const bool page_hook =
        event == bus_event::popup("", "", false).name || event == bus_event::url_changed("", "").name;
    if (page_hook && !*hooked) return;
    (void)app.emit(event, payload);
  };
  handlers.process_ended = [this, label = r.label](const std::string& why) {
    if (find_child(label)) notify_shell(notice::process_ended(label, process_end(why)));
  };
  Child& made = *child;
  m_children.emplace(r.label, std::move(child));
  auto view = ChildWebView::start(m_shell->environment(), m_window, host_rect(made.rect), r.label, std::move(handlers));
  if (!view) {
    m_children.erase(r.label);
    return make_error(view.error());
  }
  made.view = std::move(view.value());
  if (made.ready) prepare_child(made);

  // Created is reported once the host window exists, after the shell has had
  // the chance to subscribe.
  m_gate->post([this, label = r.label] {
    if (find_child(label)) notify_shell(notice::created(label));
  });
  return {};
}

void Layer::child_ready(const std::string& label, Result<void> outcome) {
  Child* child = find_child(label);
  if (!child) return;
  if (!outcome) {
    write_line("web view " + label + " could not be made: " + outcome.error());
    notify_shell(notice::process_ended(label, ProcessEnd::Other));
    return;
  }
  child->ready = true;
  // The runtime may finish inside ChildWebView::start, before the layer holds the view.
  if (child->view) prepare_child(*child);
}

void Layer::prepare_child(Child& c) {
  ICoreWebView2* webview = c.webview();
  ICoreWebView2Controller* controller = c.controller();
  if (!webview || !controller) return;
  if (c.zoom != 1.0) controller->put_ZoomFactor(c.zoom);
  if (!c.visible) controller->put_IsVisible(FALSE);
  const std::string label = c.label;
  auto title = TitleChanged::make([this, label](ICoreWebView2* sender, IUnknown*) {
    LPWSTR text = nullptr;
    if (FAILED(sender->get_DocumentTitle(&text)) || !text) return S_OK;
    const std::string title_text = narrow(text);
    CoTaskMemFree(text);
    notify_shell(notice::title_changed(label, title_text));
    return S_OK;
  });
  EventRegistrationToken token{};
  if (SUCCEEDED(webview->add_DocumentTitleChanged(title.get(), &token))) c.title_token = token;
  // ContentLoading: the new document replaces the old one, as a committed load on WebKit.
  auto loading = ContentLoading::make([this, label](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
    notify_shell(notice::committed(label));
    return S_OK;
  });
  if (SUCCEEDED(webview->add_ContentLoading(loading.get(), &token))) c.loading_token = token;
  webview->Navigate(widen(c.url).c_str());
}

}  // namespace

std::unique_ptr<Win32WindowLayer> make_win32_window_layer(CreateEnvironmentFn create_environment) {
  return std::make_unique<Layer>(std::move(create_environment));
}

}  // namespace win32

// The runtime through WebView2Loader.dll beside the executable, loaded once.
std::unique_ptr<WindowLayer> create_window_layer() {
  return win32::make_win32_window_layer(
      [](const std::filesystem::path& user_data_folder,
         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
        static auto loader = win32::WebView2Loader::load(win32::loader_beside_executable());
        if (!loader) {
          write_line(loader.error());
          return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        }
        return loader.value().create_environment(user_data_folder, nullptr, handler);
      });
}

}  // namespace zt
