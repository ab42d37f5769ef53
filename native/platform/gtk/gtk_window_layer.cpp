// GTK 3 + WebKitGTK 4.1 backend of the window and web-view layer.
//
// Arrangement: GtkWindow -> GtkOverlay. The shell's WebKitWebView is the
// overlay's base child and fills the window; every child web view is an
// overlay child placed by the overlay's get-child-position signal from the
// rectangle its ChildView keeps. Each WebKitWebView has its own GdkWindow, so
// input shapes and stacking act per view.
//
// This file wires the pieces together; each piece lives in its own file:
// child_view (one child web view), lifted_panel, downloads, page_channel,
// shell_view (the shell view's rules and script dialogs), shell_recovery,
// web_engine (context, settings, schemes), main_window and desktop (programs
// started for the user). The protocol with the shell is the core's (shell_channel,
// shell_notices, host_api.js, shell_updater).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "core/commands.h"
#include "core/containers.h"
#include "core/output.h"
#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "core/shell_updater.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/child_view.h"
#include "platform/gtk/desktop.h"
#include "platform/gtk/downloads.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/lifted_panel.h"
#include "platform/gtk/main_window.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/post_gate.h"
#include "platform/gtk/shell_recovery.h"
#include "platform/gtk/shell_transport.h"
#include "platform/gtk/shell_view.h"
#include "platform/gtk/shortcut_keys.h"
#include "platform/gtk/site.h"
#include "platform/gtk/web_engine.h"
#include "platform/window_layer.h"

namespace zt {
namespace gtk {
namespace {

std::string app_url(std::string_view path) { return std::string(kAppOrigin) + "/" + std::string(path); }

class GtkWindowLayer final : public WindowLayer, private ChildViewHost {
 public:
  GtkWindowLayer()
      : m_main_thread(std::this_thread::get_id()),
        m_gate(PostGate::make()),
        m_bus(std::make_shared<EventBus>([gate = m_gate](EventBus::Task task) { return gate->post(std::move(task)); })),
        m_updates([gate = m_gate](EventBus::Task task) { return gate->post(std::move(task)); },
                  [this](ShellNotice n) { notify_shell(std::move(n)); }) {}

  ~GtkWindowLayer() override {
    // Other threads may still hold the bus: from now on their events are refused.
    m_gate->close();
    g_cancellable_cancel(m_cancel.get());
    m_loop_ended = true;
    if (m_shell_listener) m_bus->unlisten(*m_shell_listener);
    // Nothing the toolkit still delivers (a late signal while the widgets are
    // torn down) may reach this object again.
    drop_window_parts();
    m_shell_channel.disconnect();
    for (gpointer object : {static_cast<gpointer>(m_overlay), static_cast<gpointer>(m_window)}) {
      if (object) g_signal_handlers_disconnect_by_data(object, this);
    }
    if (m_window) gtk_widget_destroy(m_window);
  }

  // --- Registrations -----------------------------------------------------------
  void register_scheme(std::string scheme, SchemeHandler handler) override {
    bool main_only = scheme == kAppScheme;
    m_schemes.push_back(
        std::make_unique<SchemeEntry>(SchemeEntry{std::move(scheme), std::move(handler), main_only, &m_main_view}));
  }
  void set_webview_event_log(WebviewEventLog log) override { m_event_log = std::move(log); }
  void set_setup(SetupFn setup) override { m_setup = std::move(setup); }
  void set_command_dispatcher(CommandDispatcher dispatcher) override { m_dispatcher = std::move(dispatcher); }
  void set_updater(std::shared_ptr<Updater> updater) override { m_updates.set_updater(std::move(updater)); }
  void set_engine_tuning(EngineTuning tuning) override { m_tuning = tuning; }

  Result<void> run(const AppConfig& config) override;
  Result<void> start(const AppConfig& config) override;
  void quit() override {
    if (m_window) gtk_widget_destroy(m_window);
  }

  // --- Native side -----------------------------------------------------------------
  AppHandle app_handle() override { return AppHandle(m_bus); }

  Result<void> run_on_main(std::string label, MainThreadFn fn) override {
    // Commands and the shell's calls arrive on the main loop; other threads
    // reach the application through the event bus only.
    g_assert(std::this_thread::get_id() == m_main_thread);
    if (m_loop_ended) return make_error("the event loop has ended");
    if (auto* view = find_view(label)) fn(view);
    return {};
  }

  std::optional<Rect> webview_rect(const std::string& label) const override {
    const ChildView* child = find_child(label);
    if (!child) return std::nullopt;
    return child->rect();
  }

  // --- HostOps -------------------------------------------------------------------------
  bool has_webview(std::string_view label) const override { return find_view(label) != nullptr; }

  Result<void> evaluate_script(const std::string& label, const std::string& js) override {
    return run_on_main(label, [this, js](NativeView* native) {
      auto* view = WEBKIT_WEB_VIEW(native);
      // Scripts for child pages run in the pages' isolated world; the shell's
      // own view runs them as its own code.
      const char* world = view == m_main_view ? nullptr : kPageWorld;
      webkit_web_view_evaluate_javascript(view, js.c_str(), static_cast<gssize>(js.size()), world, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }
  Result<void> set_clip(const std::string& label, ClipRequest clip) override {
    return on_child(label, [&clip](ChildView& c) { c.set_clip(clip); });
  }
  Result<void> raise(const std::string& label) override {
    // Last overlay child is drawn on top and gets input first; focus is not touched.
    return on_child(label, [this](ChildView& c) { gtk_overlay_reorder_overlay(m_overlay, c.widget(), -1); });
  }
  Result<void> set_interactive(const std::string& label, bool pointer, bool keyboard) override {
    return on_child(label, [this, pointer, keyboard](ChildView& c) {
      // Keys taken from a page go to the shell, whose open menu or field wants them.
      if (c.set_interactive(pointer, keyboard)) gtk_widget_grab_focus(GTK_WIDGET(m_main_view));
    });
  }
  Result<void> install_hooks(const std::string& label) override {
    return on_child(label, [this, &label](ChildView& c) { c.install_hooks(label, app_handle()); });
  }
  Result<void> navigate_history(const std::string& label, bool back) override {
    return run_on_main(label, [back](NativeView* v) {
      if (back) {
        webkit_web_view_go_back(WEBKIT_WEB_VIEW(v));
      } else {
        webkit_web_view_go_forward(WEBKIT_WEB_VIEW(v));
      }
    });
  }
  Result<void> set_zoom(const std::string& label, double factor) override {
    return run_on_main(label, [factor](NativeView* v) {
      // The shell re-sends every view's zoom every few seconds; only a change relays out the page.
      if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(v)) != factor) {
        webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(v), factor);
      }
    });
  }
  Result<void> open_url(const std::string& url) override { return gtk::open_url(url); }
  Result<void> show_in_folder(const std::string& path) override { return gtk::show_in_folder(path); }
  Result<void> set_notification_permission(const std::string& container, const std::string& site,
                                           bool allowed) override {
    return m_notifier ? m_notifier->set_permission(container, site, allowed)
                      : make_error("the main window does not exist");
  }
  Result<void> set_webview_notifications(const std::string& label, const std::string& name, bool muted) override {
    return m_notifier ? m_notifier->set_sender(label, name, muted) : make_error("the main window does not exist");
  }
  void remove_container(const std::string& id, std::function<void(Result<void>)> done) override;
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
  Result<void> create_webview(const CreateWebview& request) override { return make_child(request, true); }
  Result<void> show_webview(const std::string& label) override {
    return with_child(label, [](ChildView& c) { gtk_widget_show(c.widget()); });
  }
  Result<void> hide_webview(const std::string& label) override {
    return with_child(label, [](ChildView& c) { gtk_widget_hide(c.widget()); });
  }
  Result<void> close_webview(const std::string& label) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    forget(it);
    return {};
  }
  Result<void> reload_webview(const std::string& label) override {
    return with_child(label, [](ChildView& c) { c.reload(); });
  }
  Result<void> focus_webview(const std::string& label) override {
    if (label == "main" && m_main_view) {
      gtk_widget_grab_focus(GTK_WIDGET(m_main_view));
      return {};
    }
    return with_child(label, [](ChildView& c) { gtk_widget_grab_focus(c.widget()); });
  }
  Result<void> set_webview_position(const std::string& label, int x, int y) override {
    return with_child(label, [x, y](ChildView& c) { c.set_position(x, y); });
  }
  Result<void> set_webview_size(const std::string& label, int width, int height) override {
    if (width < 0 || height < 0) return make_error("a web view's size cannot be negative");
    return with_child(label, [width, height](ChildView& c) { c.set_size(width, height); });
  }
  Result<std::string> webview_session_state(const std::string& label) override {
    ChildView* child = find_child(label);
    if (!child) return make_error(webview_not_found(label));
    return child->session_state();
  }
  std::vector<PlannedView> take_prepared_webviews() override {
    std::vector<PlannedView> out;
    for (auto& v : m_prepared) {
      if (m_children.contains(v.label)) out.push_back(std::move(v));
    }
    m_prepared.clear();
    return out;
  }
  Result<void> save_start_plan(const StartPlan& plan) override {
    if (m_plan_file.empty()) return make_error("the main window does not exist");
    return write_start_plan(m_plan_file, plan);
  }
  Result<void> lift_webview(const LiftRequest& request) override {
    ChildView* child = find_child(request.label);
    if (!child) return make_error(webview_not_found(request.label));
    m_lift.reset();
    auto lifted = LiftedPanel::lift(m_overlay, m_main_view, *child, request,
                                    [this](ShellNotice n) { notify_shell(std::move(n)); });
    if (!lifted) return Error{lifted.error()};
    m_lift = std::move(lifted.value());
    return {};
  }
  Result<void> move_lift(int x, int y) override {
    if (!m_lift) return make_error("no panel is lifted");
    m_lift->move_to(x, y);
    return {};
  }
  Result<void> drop_lift() override {
    m_lift.reset();
    return {};
  }
  void check_for_update(Reply done) override { m_updates.check(done); }
  void install_update(Reply done) override { m_updates.install(done); }
  void cancel_update(Reply done) override { m_updates.cancel(done); }

 private:
  // --- ChildViewHost ---------------------------------------------------------------------
  // Calls window.__ZENTILE_INTERNAL__.dispatch(kind, a, b) in the shell.
  void notify_shell(ShellNotice notice) override {
    if (m_main_view) send_notice(m_main_view, notice);
  }
  void child_destroyed(ChildView& child) override {
    auto it = m_children.find(child.label());
    if (it != m_children.end() && it->second.get() == &child) forget(it);
  }

  // --- Helpers -------------------------------------------------------------------------------
  using Children = std::map<std::string, std::unique_ptr<ChildView>, std::less<>>;

  Result<void> make_child(const CreateWebview& request, bool announce);
  // Takes a child view away (and its lift with it).
  void forget(Children::iterator it) {
    if (m_lift && m_lift->label() == it->first) m_lift.reset();
    m_children.erase(it);
  }

  ChildView* find_child(std::string_view label) const {
    auto it = m_children.find(label);
    return it == m_children.end() ? nullptr : it->second.get();
  }
  WebKitWebView* find_view(std::string_view label) const {
    if (label == "main") return m_main_view;
    ChildView* child = find_child(label);
    return child ? child->view() : nullptr;
  }
  // A live child view whose web process a new view of `site` in `container` may join.
  WebKitWebView* process_of_site(const std::string& container, const std::string& site) const {
    for (const auto& [label, child] : m_children) {
      if (child->lends_process_to(container, site)) return child->view();
    }
    return nullptr;
  }

  // One set of browsing data: its engine, with the application's schemes
  // and the downloads of its views wired to it.
  struct Engine {
    GObjectPtr<WebKitWebContext> context;
    SignalConnection downloads;  // on context, which outlives it
  };
  Engine make_engine(const std::filesystem::path& data_dir, const std::filesystem::path& cache_dir);
  // The engine of a container ("": the default one), made on its first view
  // and kept for the run or until the container is removed.
  WebKitWebContext* context_for(const std::string& container);
  // Forgets a container whose engine holds nothing (gone or cleared) and
  // deletes its folders.
  Result<void> delete_container(const std::string& id);
  static std::string container_being_removed(const std::string& id) { return "container " + id + " is being removed"; }

  template <class Fn>
  Result<void> with_child(const std::string& label, Fn fn) {
    ChildView* child = find_child(label);
    if (!child) return make_error(webview_not_found(label));
    fn(*child);
    return {};
  }
  // Host-window operations (commands) act on child views only: the shell's
  // own view is the window's base layer, not a view laid over it, and has
  // nothing to clip, raise, switch off or hook. Refused once the loop ended;
  // a label that names no view is a no-op.
  template <class Fn>
  Result<void> on_child(const std::string& label, Fn fn) {
    if (label == "main") {
      return make_error(std::string(kMainIsNotAChildView));
    }
    g_assert(std::this_thread::get_id() == m_main_thread);
    if (m_loop_ended) return make_error("the event loop has ended");
    if (ChildView* child = find_child(label)) fn(*child);
    return {};
  }

  // Queues a task on the main loop; false once the loop has ended.
  bool post(EventBus::Task task) {
    if (m_loop_ended) return false;
    return m_gate->post(std::move(task));
  }

  // Every child view goes (and the lift with them).
  void drop_views() {
    m_lift.reset();
    m_children.clear();
    m_prepared.clear();
  }
  // What goes with the window, while its widgets still exist: the views and
  // what watches the shell's view.
  void drop_window_parts() {
    drop_views();
    m_recovery.reset();
    m_shell_rules.reset();
  }

  Result<void> build_main_window(const AppConfig& config);
  void build_shell_view(const AppConfig& config, WebKitSettings* settings);
  // Makes the views of the start plan while the shell document loads, when
  // the window opens at the plan's size.
  void prepare_planned_views(const StartPlan& plan, int window_width, int window_height);

  std::thread::id m_main_thread;
  std::atomic<bool> m_loop_ended{false};
  std::shared_ptr<PostGate> m_gate;
  std::shared_ptr<EventBus> m_bus;
  std::optional<EventBus::ListenerId> m_shell_listener;
  std::vector<std::unique_ptr<SchemeEntry>> m_schemes;
  WebviewEventLog m_event_log;
  SetupFn m_setup;
  CommandDispatcher m_dispatcher;
  ShellUpdater m_updates;
  EngineTuning m_tuning;

  std::filesystem::path m_data_dir, m_cache_dir;
  Engine m_engine;  // the shell's view's and the default container's
  std::map<std::string, Engine, std::less<>> m_containers;
  std::set<std::string, std::less<>> m_removing;  // containers whose engine is clearing their data
  // Cancels the engine's calls still running when the layer goes.
  GObjectPtr<GCancellable> m_cancel = adopt(g_cancellable_new());
  GObjectPtr<WebKitSettings> m_child_settings;
  GObjectPtr<WebKitUserContentManager> m_main_ucm;
  SignalConnection m_shell_channel;  // on m_main_ucm, which outlives it
  std::unique_ptr<DesktopNotifier> m_notifier;
  // Widgets are made floating and held by what they are put in: the window
  // by GTK until it is destroyed, the overlay by the window, the views by the
  // overlay (each ChildView holds a reference of its own too).
  GtkWidget* m_window = nullptr;
  GtkOverlay* m_overlay = nullptr;
  WebKitWebView* m_main_view = nullptr;
  std::unique_ptr<ShellViewRules> m_shell_rules;
  std::unique_ptr<ShellRecovery> m_recovery;
  Children m_children;
  std::filesystem::path m_plan_file;
  std::vector<PlannedView> m_prepared;  // made from the start plan, not yet taken by the shell
  std::unique_ptr<LiftedPanel> m_lift;
};

// ---------------------------------------------------------------------------
// Start-up

Result<void> GtkWindowLayer::run(const AppConfig& config) {
  if (auto r = start(config); !r) return r;
  run_until_closed([this] { quit(); });
  m_loop_ended = true;
  return {};
}

Result<void> GtkWindowLayer::start(const AppConfig& config) {
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_error("cannot open the display (is DISPLAY set to a running X server?)");
  }
  if (auto r = build_main_window(config); !r) return r;
  if (m_setup) {
    if (auto r = m_setup(app_handle()); !r) return make_error("setting up the application failed: " + r.error());
  }
  return {};
}

Result<void> GtkWindowLayer::build_main_window(const AppConfig& config) {
  // One persistent per-user profile shared by the shell's view and every
  // view of the default container; each container's data lives under it.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr));
  m_data_dir = data_dir.get();
  m_cache_dir = cache_dir.get();
  set_network_memory_limit(m_tuning);
  m_engine = make_engine(m_data_dir, m_cache_dir);
  m_notifier = std::make_unique<DesktopNotifier>(m_engine.context.get(), m_data_dir / "notification-permissions.json",
                                                 app_handle());

  // Child views: shared settings; each has a content manager of its own
  // (made with the view), so pages never see the shell's message channel.
  auto main_settings = make_shell_settings(config.main_window.user_agent);
  m_child_settings = make_page_settings();

  // The window comes back at the size the last board was shown in.
  m_plan_file = m_data_dir / "start-plan.json";
  auto plan = read_start_plan(m_plan_file);
  if (!plan) {
    // Only a cache of the stored board: the shell makes the views itself.
    write_line("the start plan is not used: " + plan.error());
    plan = StartPlan{};
  }
  const auto [window, width, height] = make_main_window(config, plan.value());
  m_window = window;
  g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     // The widgets inside go with the window: nothing may touch them later.
                     layer->drop_window_parts();
                     layer->m_main_view = nullptr;
                     layer->m_overlay = nullptr;
                     layer->m_window = nullptr;
                     layer->m_loop_ended = true;
                     layer->m_gate->close();
                     if (gtk_main_level() > 0) gtk_main_quit();
                   }),
                   this);

  m_overlay = GTK_OVERLAY(gtk_overlay_new());
  g_signal_connect(m_overlay, "get-child-position",
                   G_CALLBACK(+[](GtkOverlay*, GtkWidget* widget, GdkRectangle* alloc, gpointer self) -> gboolean {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     if (layer->m_lift && widget == layer->m_lift->area()) {
                       *alloc = layer->m_lift->allocation();
                       return TRUE;
                     }
                     for (const auto& [label, child] : layer->m_children) {
                       if (child->widget() != widget) continue;
                       const Rect& r = child->rect();
                       alloc->x = r.x;
                       alloc->y = r.y;
                       alloc->width = std::max(r.width, 1);
                       alloc->height = std::max(r.height, 1);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_overlay));
  watch_shortcut_keys(m_window, m_bus);
  build_shell_view(config, main_settings.get());
  gtk_widget_show_all(m_window);
  prepare_planned_views(plan.value(), width, height);
  return {};
}

void GtkWindowLayer::build_shell_view(const AppConfig& config, WebKitSettings* settings) {
  // The shell's view: its own settings, content manager and user agent, the
  // shell's half of the protocol injected at document start.
  m_main_ucm = adopt(webkit_user_content_manager_new());
  m_shell_channel = attach_shell_channel(m_main_ucm.get(), &m_main_view, &m_dispatcher, this);

  m_main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_engine.context.get(), "settings",
                                             settings, "user-content-manager", m_main_ucm.get(), nullptr));
  gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_main_view));
  // The log may be set later than this (it is read at each event).
  m_shell_rules = std::make_unique<ShellViewRules>(m_main_view, m_window, [this](const auto& label, const auto& event) {
    if (m_event_log) m_event_log(label, event);
  });

  // Events of the bus reach the shell's listeners.
  m_shell_listener =
      m_bus->listen(std::string(EventBus::kAllEvents), [this](const std::string& event, const std::string& payload) {
        notify_shell(notice::bus_event(event, payload));
      });

  const std::string start_url = app_url(config.main_window.start_document);
  m_recovery = std::make_unique<ShellRecovery>(m_main_view, start_url, [this] { drop_views(); });
  webkit_web_view_load_uri(m_main_view, start_url.c_str());
}

void GtkWindowLayer::prepare_planned_views(const StartPlan& plan, int window_width, int window_height) {
  for (auto& v : views_to_prepare(plan, window_width, window_height)) {
    auto made = make_child(
        CreateWebview{v.label, v.url, v.x, v.y, v.width, v.height, v.separate_process, {}, v.container}, false);
    if (!made) {
      write_line("start plan: web view " + v.label + " not made: " + made.error());
      continue;
    }
    // Both only fail once the loop has ended, which it has not begun.
    (void)set_zoom(v.label, v.zoom);
    if (v.clip) (void)set_clip(v.label, *v.clip);
    m_prepared.push_back(std::move(v));
  }
}

// ---------------------------------------------------------------------------
// Child web views

Result<void> GtkWindowLayer::make_child(const CreateWebview& r, bool announce) {
  if (!m_overlay) return make_error("the main window does not exist");
  if (auto bad = new_webview_error(r, m_children.contains(r.label))) return make_error(*bad);
  if (m_removing.contains(r.container)) return make_error(container_being_removed(r.container));

  // Pages of one site already trust each other: a new one joins the web
  // process of a live view of its site in its container, as a browser's
  // tabs do. Different sites never share, nor do two containers (each has
  // an engine of its own), and the shell's own view is never joined.
  std::string site = site_of(r.url);
  WebKitWebView* related = r.separate_process ? nullptr : process_of_site(r.container, site);
  // The view's own content manager: a message a page's scripts post on it
  // (a notification's icon) is known to come from this view.
  auto content = adopt(webkit_user_content_manager_new());
  attach_page_channel(content.get(), app_handle());
  // A related view takes its web context from the view it joins.
  auto* view =
      related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                             m_child_settings.get(), "user-content-manager", content.get(), nullptr))
              : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_for(r.container), "settings",
                                             m_child_settings.get(), "user-content-manager", content.get(), nullptr));
  ChildViewHost& host = *this;
  auto child = std::make_unique<ChildView>(host, view, r.label, Rect{r.x, r.y, r.width, r.height}, std::move(site),
                                           r.container, app_handle());
  ChildView& made = *child;
  // Its handlers go with the widget, whoever destroys it.
  m_notifier->attach(view, r.label, r.container);
  m_children.emplace(r.label, std::move(child));
  gtk_overlay_add_overlay(m_overlay, made.widget());
  gtk_overlay_set_overlay_pass_through(m_overlay, made.widget(), TRUE);
  gtk_widget_show(made.widget());
  made.load(r.url, r.session_state);

  // Created is reported once the view exists in the widget tree, after the
  // shell has had the chance to subscribe.
  if (!announce) return {};
  post([this, label = r.label] {
    if (m_children.contains(label)) notify_shell(notice::created(label));
  });
  return {};
}

// ---------------------------------------------------------------------------
// Containers

GtkWindowLayer::Engine GtkWindowLayer::make_engine(const std::filesystem::path& data_dir,
                                                   const std::filesystem::path& cache_dir) {
  Engine engine;
  engine.context = make_web_context(m_tuning, data_dir.c_str(), cache_dir.c_str());
  register_schemes(engine.context.get(), m_schemes);
  engine.downloads =
      attach_download_dispatch(engine.context.get(), [this](WebKitWebView* view) -> std::optional<DownloadOrigin> {
        for (const auto& [label, child] : m_children) {
          if (child->view() == view) return child->download_origin();
        }
        return std::nullopt;
      });
  return engine;
}

WebKitWebContext* GtkWindowLayer::context_for(const std::string& container) {
  if (container.empty()) return m_engine.context.get();
  auto it = m_containers.find(container);
  if (it == m_containers.end()) {
    it = m_containers
             .emplace(container,
                      make_engine(container_folder(m_data_dir, container), container_folder(m_cache_dir, container)))
             .first;
    m_notifier->add_context(it->second.context.get(), container);
  }
  return it->second.context.get();
}

void GtkWindowLayer::remove_container(const std::string& id, std::function<void(Result<void>)> done) {
  if (auto bad = container_removal_error(id)) return done(make_error(*bad));
  if (!m_notifier) return done(make_error("the main window does not exist"));
  for (const auto& [label, child] : m_children) {
    if (child->container() == id) return done(make_error(container_has_open_views(id)));
  }
  if (m_removing.contains(id)) return done(make_error(container_being_removed(id)));
  auto it = m_containers.find(id);
  if (it == m_containers.end()) return done(delete_container(id));
  // The engine holds some of the data in memory and would write it out
  // when its context goes, after the folders are deleted: it clears all of
  // it first, and only then do the context and the folders go.
  m_removing.insert(id);
  struct Removal {
    GtkWindowLayer* self;
    std::string id;
    std::function<void(Result<void>)> done;
  };
  webkit_website_data_manager_clear(
      webkit_web_context_get_website_data_manager(it->second.context.get()), WEBKIT_WEBSITE_DATA_ALL, 0, m_cancel.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto removal = unbox<Removal>(data);
        GError* raw = nullptr;
        const bool cleared =
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw);
        GErrorPtr error(raw);
        // Cancelled: the layer has gone.
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        GtkWindowLayer* self = removal->self;
        self->m_removing.erase(removal->id);
        if (!cleared) {
          return removal->done(make_error("the browsing data of container " + removal->id +
                                          " cannot be cleared: " + (error ? error->message : "unknown error")));
        }
        removal->done(self->delete_container(removal->id));
      },
      box(Removal{this, id, std::move(done)}));
}

Result<void> GtkWindowLayer::delete_container(const std::string& id) {
  auto forgotten = m_notifier->remove_container(id);
  // Its next view gets a new engine over empty folders.
  m_containers.erase(id);
  for (const auto* profile : {&m_data_dir, &m_cache_dir}) {
    if (auto removed = remove_container_folder(*profile, id); !removed) return removed;
  }
  return forgotten;
}

}  // namespace
}  // namespace gtk

std::unique_ptr<WindowLayer> create_window_layer() { return std::make_unique<gtk::GtkWindowLayer>(); }

}  // namespace zt
