// GTK 3 + WebKitGTK 4.1 backend of the window and web-view layer.
//
// Arrangement: GtkWindow -> GtkOverlay. The shell's WebKitWebView is the
// overlay's base child and fills the window; every child web view is an
// overlay child placed by the overlay's get-child-position signal from the
// rectangle kept here. Each WebKitWebView has its own GdkWindow, so input
// shapes and stacking act per view.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>

#include "core/commands.h"
#include "core/lift_shadow.h"
#include "core/output.h"
#include "core/shell_channel.h"
#include "core/updater.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/child_features.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/host_api_js.h"
#include "platform/gtk/notifications.h"
#include "platform/gtk/site.h"
#include "platform/window_layer.h"

namespace zt {

bool is_valid_webview_label(std::string_view label) {
  if (label.empty()) return false;
  for (unsigned char c : label) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace gtk {
namespace {

// The isolated script world in which the shell's scripts run inside pages:
// pages cannot see what lives there, and it does not see the page's variables.
constexpr const char* kPageScriptWorld = "zentile";
constexpr const char* kMessageHandler = "zentile";

std::string app_url(std::string_view path) { return std::string(kAppOrigin) + "/" + std::string(path); }

// The arguments of one call into the shell: kind, then a and b as JSON
// string literals. Payloads are arbitrary text (NUL included) and a GVariant
// string ends at the first NUL, so they travel escaped and the shell decodes
// them. Answers a full (non-floating) reference.
GVariant* shell_dispatch_arguments(const char* kind, const std::string& a, const std::optional<std::string>& b) {
  auto literal = [](const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "kind", g_variant_new_string(kind));
  g_variant_builder_add(&builder, "{sv}", "a", g_variant_new_string(literal(a).c_str()));
  if (b) g_variant_builder_add(&builder, "{sv}", "b", g_variant_new_string(literal(*b).c_str()));
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

class GtkWindowLayer;

// A view's session state (its history with each page's scroll position and
// form contents) as base64 text.
std::string session_state_text(WebKitWebView* view) {
  g_autoptr(WebKitWebViewSessionState) state = webkit_web_view_get_session_state(view);
  g_autoptr(GBytes) bytes = webkit_web_view_session_state_serialize(state);
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  g_autofree char* text = g_base64_encode(data, size);
  return text;
}

// Gives a new view the history of a session state and goes to its current
// page, which comes back where it was scrolled. Answers false when the state
// cannot be restored or holds no page; the caller then loads the address.
bool restore_session_state(WebKitWebView* view, const std::string& base64) {
  gsize size = 0;
  g_autofree guchar* data = g_base64_decode(base64.c_str(), &size);
  if (!data || size == 0) return false;
  g_autoptr(GBytes) bytes = g_bytes_new(data, size);
  g_autoptr(WebKitWebViewSessionState) state = webkit_web_view_session_state_new(bytes);
  if (!state) return false;
  webkit_web_view_restore_session_state(view, state);
  WebKitBackForwardListItem* current =
      webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view));
  if (!current) return false;
  webkit_web_view_go_to_back_forward_list_item(view, current);
  return true;
}

// Navigation and response rules of every child view, hooked or not.
gboolean decide_child_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages never reach the application's own pages, in any frame or window.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_app_scheme_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  auto* response = webkit_response_policy_decision_get_response(response_decision);
  // A navigation that answers 204 (such as zt-popup) is not a download.
  if (webkit_uri_response_get_status_code(response) == 204) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // What the engine cannot show (an archive served without an attachment
  // header, say) is downloaded, as a browser would, rather than dropped.
  if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
    webkit_policy_decision_download(decision);
    return TRUE;
  }
  return FALSE;
}

// A script dialog of the shell (alert, confirm, prompt) as a modal GTK dialog
// over the window. WebKit's own dialog is drawn inside the shell's view, under
// the pages' views, where it can be neither seen nor answered while it blocks
// the shell. Answers FALSE for a kind left to WebKit (leaving a page).
gboolean present_script_dialog(GtkWidget* window, WebKitScriptDialog* dialog) {
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (!window || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) return FALSE;
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), gtk_window_get_title(GTK_WINDOW(window)));
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))), entry);
    g_object_set_data(G_OBJECT(box), "zt-entry", entry);
  }
  // The answer is given on a response; the page is released when the dialog
  // goes, also when the window closes under it (an unanswered confirm is "no").
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* sd = static_cast<WebKitScriptDialog*>(data);
                     const bool ok = response == GTK_RESPONSE_OK;
                     switch (webkit_script_dialog_get_dialog_type(sd)) {
                       case WEBKIT_SCRIPT_DIALOG_CONFIRM: webkit_script_dialog_confirm_set_confirmed(sd, ok); break;
                       case WEBKIT_SCRIPT_DIALOG_PROMPT:
                         if (ok) {
                           auto* entry = static_cast<GtkEntry*>(g_object_get_data(G_OBJECT(d), "zt-entry"));
                           webkit_script_dialog_prompt_set_text(sd, gtk_entry_get_text(entry));
                         }
                         break;
                       default: break;
                     }
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   dialog);
  // The destroy handler's connection holds the reference on the page's
  // dialog that both handlers use, and drops it as the dialog goes.
  g_signal_connect_data(
      box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        webkit_script_dialog_close(static_cast<WebKitScriptDialog*>(data));
      }),
      webkit_script_dialog_ref(dialog),
      [](gpointer data, GClosure*) { webkit_script_dialog_unref(static_cast<WebKitScriptDialog*>(data)); },
      G_CONNECT_DEFAULT);
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
  return TRUE;
}

// The door through which other threads hand work to the main loop. Every
// poster (the event bus, AppHandle copies held by the bridge thread) shares
// it; the layer closes it before it dies, after which posting is refused and
// tasks still queued are dropped unrun, so nothing reaches a freed layer.
class PostGate {
 public:
  bool post(EventBus::Task task) {
    std::lock_guard lock(m_mutex);
    if (!m_open) return false;
    struct Queued {
      std::shared_ptr<PostGate> gate;
      EventBus::Task task;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto& q = peek<Queued>(data);
          // Closing happens on the main thread too, so this check cannot race it.
          if (q.gate && q.gate->is_open()) q.task();
          return G_SOURCE_REMOVE;
        },
        box(Queued{m_self.lock(), std::move(task)}), release<Queued>);
    return true;
  }
  void close() {
    std::lock_guard lock(m_mutex);
    m_open = false;
  }
  bool is_open() {
    std::lock_guard lock(m_mutex);
    return m_open;
  }
  static std::shared_ptr<PostGate> make() {
    auto gate = std::make_shared<PostGate>();
    gate->m_self = gate;
    return gate;
  }

 private:
  std::mutex m_mutex;
  bool m_open = true;
  std::weak_ptr<PostGate> m_self;
};

struct SchemeEntry {
  GtkWindowLayer* layer;
  SchemeHandler handler;
  // The application's own pages are served to the shell's view alone: a page
  // in a child view must never load them, or it would share the shell's
  // origin and with it the user's stored board.
  bool main_view_only = false;
};

class GtkWindowLayer final : public WindowLayer, private HostOps, private WindowPrimitives {
 public:
  GtkWindowLayer()
      : m_main_thread(std::this_thread::get_id()),
        m_gate(PostGate::make()),
        m_bus(
            std::make_shared<EventBus>([gate = m_gate](EventBus::Task task) { return gate->post(std::move(task)); })) {}

  ~GtkWindowLayer() override {
    // Other threads may still hold the bus: from now on their events are refused.
    m_gate->close();
    m_loop_ended = true;
    if (m_shell_listener) m_bus->unlisten(*m_shell_listener);
    if (m_pending_leave) g_source_remove(m_pending_leave);
    if (m_pending_recovery) g_source_remove(m_pending_recovery);
    // Nothing the toolkit still delivers (a late signal while the widgets are
    // torn down) may reach this object again.
    for (const auto& [label, child] : m_children) g_signal_handlers_disconnect_by_data(child.view, this);
    for (gpointer object : {static_cast<gpointer>(m_main_view), static_cast<gpointer>(m_main_ucm.get()),
                            static_cast<gpointer>(m_overlay), static_cast<gpointer>(m_window)}) {
      if (object) g_signal_handlers_disconnect_by_data(object, this);
    }
    if (m_window) gtk_widget_destroy(m_window);
  }

  // --- Registrations ---------------------------------------------------------
  void register_scheme(std::string scheme, SchemeHandler handler) override {
    bool main_only = scheme == kAppScheme;
    m_schemes.emplace_back(std::move(scheme),
                           std::make_unique<SchemeEntry>(SchemeEntry{this, std::move(handler), main_only}));
  }
  void set_webview_event_log(WebviewEventLog log) override { m_event_log = std::move(log); }
  void set_setup(SetupFn setup) override { m_setup = std::move(setup); }
  void set_command_dispatcher(CommandDispatcher dispatcher) override { m_dispatcher = std::move(dispatcher); }
  void set_updater(std::shared_ptr<Updater> updater) override { m_updater = std::move(updater); }
  void set_engine_tuning(EngineTuning tuning) override { m_tuning = tuning; }

  Result<void> run(const AppConfig& config) override;
  Result<void> start(const AppConfig& config) override;
  void quit() override;

  // --- Native side -------------------------------------------------------------
  AppHandle app_handle() override { return AppHandle(m_bus); }
  HostOps& host_ops() override { return *this; }

  Result<void> run_on_main(std::string label, MainThreadFn fn) override {
    // Commands and the shell's calls arrive on the main loop; other threads
    // reach the application through the event bus only.
    g_assert(std::this_thread::get_id() == m_main_thread);
    if (m_loop_ended) return make_error("the event loop has ended");
    if (auto* view = find_view(label)) fn(view);
    return {};
  }

  bool has_webview(std::string_view label) const override { return find_view(label) != nullptr; }

  Result<void> evaluate_script(const std::string& label, const std::string& js) override {
    return run_on_main(label, [this, js](NativeView* native) {
      auto* view = WEBKIT_WEB_VIEW(native);
      // Scripts for child pages run in our own isolated world; the shell's own
      // view runs them as its own code.
      const char* world = view == m_main_view ? nullptr : kPageScriptWorld;
      webkit_web_view_evaluate_javascript(view, js.c_str(), static_cast<gssize>(js.size()), world, nullptr, nullptr,
                                          nullptr, nullptr);
    });
  }

  // --- Child web views -----------------------------------------------------------
  Result<void> create_webview(const std::string& label, const std::string& url, Rect rect) override {
    return create_webview(label, url, rect, false);
  }
  // `announce`: tell the shell when the view exists (views made from the
  // start plan are handed over through take_prepared_webviews instead).
  Result<void> create_webview(const std::string& label, const std::string& url, Rect rect, bool separate_process,
                              const std::string& session_state = {}, bool announce = true);
  Result<void> show_webview(const std::string& label) override {
    return with_child(label, [](WebKitWebView* v) { gtk_widget_show(GTK_WIDGET(v)); });
  }
  Result<void> hide_webview(const std::string& label) override {
    return with_child(label, [](WebKitWebView* v) { gtk_widget_hide(GTK_WIDGET(v)); });
  }
  Result<void> close_webview(const std::string& label) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    GtkWidget* widget = GTK_WIDGET(it->second.view);
    if (m_lift && m_lift->label == label) end_lift();
    m_children.erase(it);
    gtk_widget_destroy(widget);
    return {};
  }
  Result<void> reload_webview(const std::string& label) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    Child& child = it->second;
    const char* current = webkit_web_view_get_uri(child.view);
    const std::string uri = current && *current ? current : child.committed_uri;
    if (child.process_alive) {
      webkit_web_view_reload(child.view);
    } else if (!uri.empty()) {
      // A view whose web process ended gets a new one only by loading again.
      webkit_web_view_load_uri(child.view, uri.c_str());
    }
    return {};
  }
  Result<void> set_webview_position(const std::string& label, int x, int y) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    it->second.rect.x = x;
    it->second.rect.y = y;
    gtk_widget_queue_resize(GTK_WIDGET(it->second.view));
    return {};
  }
  Result<void> set_webview_size(const std::string& label, int width, int height) override {
    if (width < 0 || height < 0) return make_error("a web view's size cannot be negative");
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    it->second.rect.width = width;
    it->second.rect.height = height;
    update_clip_bounds(it->second.view, device_bounds(label, it->second.view));
    gtk_widget_queue_resize(GTK_WIDGET(it->second.view));
    return {};
  }
  std::optional<Rect> webview_rect(const std::string& label) const override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return std::nullopt;
    return it->second.rect;
  }
  std::vector<std::string> webview_labels() const override {
    std::vector<std::string> out;
    for (const auto& [label, child] : m_children) out.push_back(label);
    return out;
  }

 private:
  struct Child {
    WebKitWebView* view;  // owned by the overlay
    Rect rect;
    // The site the view was made for. Only a view still on that site, whose
    // web process is alive, lends its process to a new view of the site.
    std::string site;
    bool left_site = false;     // a page of another site committed in it since
    bool process_alive = true;  // false from its process's end to its next commit
    std::string committed_uri;  // the address of its last committed load
  };

  // A live child view whose web process a new view of `site` may join.
  WebKitWebView* process_of_site(const std::string& site) const {
    if (site.empty()) return nullptr;
    for (const auto& [label, child] : m_children) {
      if (child.site == site && !child.left_site && child.process_alive) return child.view;
    }
    return nullptr;
  }
  Child* child_of(WebKitWebView* view) {
    for (auto& [label, child] : m_children) {
      if (child.view == view) return &child;
    }
    return nullptr;
  }

  // --- HostOps and WindowPrimitives ------------------------------------------
  bool has_webview(const std::string& label) override { return find_view(label) != nullptr; }
  std::vector<std::string> webview_labels() override {
    std::vector<std::string> out;
    out.reserve(m_children.size());
    for (const auto& [label, child] : m_children) out.push_back(label);
    return out;
  }
  Result<void> create_webview(const CreateWebview& r) override {
    return create_webview(r.label, r.url, Rect{r.x, r.y, r.width, r.height}, r.separate_process, r.session_state);
  }
  Result<std::string> webview_session_state(const std::string& label) override {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    return session_state_text(it->second.view);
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
  Result<void> lift_webview(const LiftRequest& request) override;
  Result<void> move_lift(int x, int y) override;
  Result<void> drop_lift() override {
    end_lift();
    return {};
  }
  void check_for_update(Reply done) override;
  void install_update(Reply done) override;
  void cancel_update(Reply done) override;
  Result<void> set_clip(const std::string& label, ClipRequest clip) override {
    return run_on_child(label, [this, label, clip = std::move(clip)](WebKitWebView* v) {
      apply_clip(v, clip, device_bounds(label, v));
    });
  }
  Result<void> raise(const std::string& label) override {
    return run_on_child(label, [this](WebKitWebView* v) {
      // Last overlay child is drawn on top and gets input first; focus is not touched.
      gtk_overlay_reorder_overlay(m_overlay, GTK_WIDGET(v), -1);
    });
  }
  Result<void> set_interactive(const std::string& label, bool interactive) override {
    return run_on_child(label, [interactive](WebKitWebView* v) { apply_interactive(v, interactive); });
  }
  Result<void> install_hooks(const std::string& label) override {
    AppHandle app = app_handle();
    return run_on_child(label, [label, app](WebKitWebView* v) { gtk::install_hooks(v, label, app); });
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
  Result<void> open_url(const std::string& url) override;
  Result<void> show_in_folder(const std::string& path) override;
  Result<void> set_notification_permission(const std::string& site, bool allowed) override {
    return m_notifier ? m_notifier->set_permission(site, allowed) : make_error("the main window does not exist");
  }
  Result<void> set_webview_notifications(const std::string& label, const std::string& name, bool muted) override {
    return m_notifier ? m_notifier->set_sender(label, name, muted) : make_error("the main window does not exist");
  }
  Result<void> emit(const std::string& event, const std::string& payload) override {
    return m_bus->emit(event, payload);
  }

  // --- Helpers ---------------------------------------------------------------
  // The size a child view is given (it may not be allocated yet), in device pixels.
  ViewBounds device_bounds(const std::string& label, WebKitWebView* view) const {
    auto it = m_children.find(label);
    if (it == m_children.end()) return {};
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    return ViewBounds{std::max(it->second.rect.width, 1) * scale, std::max(it->second.rect.height, 1) * scale};
  }

  WebKitWebView* find_view(std::string_view label) const {
    if (label == "main") return m_main_view;
    auto it = m_children.find(std::string(label));
    return it == m_children.end() ? nullptr : it->second.view;
  }

  template <class Fn>
  Result<void> with_child(const std::string& label, Fn fn) {
    auto it = m_children.find(label);
    if (it == m_children.end()) return make_error(webview_not_found(label));
    fn(it->second.view);
    return {};
  }

  // Host-window operations act on child views only; the shell's own view has none.
  template <class Fn>
  Result<void> run_on_child(const std::string& label, Fn fn) {
    // The shell's own view is the window's base layer, not a view laid over
    // it: it has nothing to clip, raise, switch off or hook.
    if (label == "main") {
      return make_error("`main` is the shell's own view: clip, raise, input and hooks act on child web views only");
    }
    return run_on_main(label, [this, fn = std::move(fn)](NativeView* native) {
      auto* view = WEBKIT_WEB_VIEW(native);
      if (view != m_main_view) fn(view);
    });
  }

  // Queues a task on the main loop; false once the loop has ended.
  bool post(EventBus::Task task) {
    if (m_loop_ended) return false;
    return m_gate->post(std::move(task));
  }

  // Calls window.__ZENTILE_INTERNAL__.dispatch(kind, a, b) in the shell.
  void dispatch_to_shell(const char* kind, const std::string& a, const std::optional<std::string>& b) {
    if (!m_main_view) return;
    g_autoptr(GVariant) args = shell_dispatch_arguments(kind, a, b);
    static constexpr char kBody[] =
        "const z = window.__ZENTILE_INTERNAL__;"
        " if (z) z.dispatch(kind, JSON.parse(a), typeof b === 'undefined' ? null : JSON.parse(b));";
    webkit_web_view_call_async_javascript_function(m_main_view, kBody, -1, args, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
  }

  void log_webview_event(const std::string& label, const std::string& event) {
    if (m_event_log) m_event_log(label, event);
  }

  // The shell's own web process ended: its views go, and the shell document
  // loads again and rebuilds the board from storage.
  void recover_shell();

  // A panel lifted for a drag: a picture of it (the shell's own pixels) with
  // its shadow, drawn by a widget just under its view and moved with it.
  struct Lift {
    std::string label;
    GtkWidget* area = nullptr;  // owned by the overlay
    Rect box;                   // the panel's box in the window
    SurfacePtr picture;         // the shell's pixels of that box
    ShadowMask shadow;          // its box lies at (shadow.box_x, shadow.box_y)
    int radius = 0;
    double shadow_alpha = 0;
    int view_dx = 0, view_dy = 0;  // the view's place against the box
    // Set when the host follows the pointer itself (see LiftRequest).
    std::optional<LiftFollow> follow;
    FollowStep told;            // the last step the shell heard of
    gulong motion_handler = 0;  // on the shell's view, while following
    gulong release_handler = 0;
  };
  // Moves a followed lift to the pointer at (px, py) in the shell's pixels,
  // and tells the shell when it must hear of it (`tell`: at once).
  void follow_pointer(double px, double py, bool tell);
  void stop_following();
  // Where the lift's widget lies: the box with the shadow's margins.
  GdkRectangle lift_allocation() const;
  void draw_lift(cairo_t* cr) const;
  void end_lift();

  void handle_message(JSCValue* value, WebKitScriptMessageReply* reply);
  void handle_scheme_request(WebKitURISchemeRequest* request, const SchemeEntry& entry);
  Result<void> build_main_window(const AppConfig& config);
  // Makes the views of the start plan while the shell document loads, when
  // the window opens at the plan's size.
  void prepare_planned_views(const StartPlan& plan, int window_width, int window_height);

  std::thread::id m_main_thread;
  std::atomic<bool> m_loop_ended{false};
  std::shared_ptr<PostGate> m_gate;
  std::shared_ptr<EventBus> m_bus;
  std::optional<EventBus::ListenerId> m_shell_listener;
  std::vector<std::pair<std::string, std::unique_ptr<SchemeEntry>>> m_schemes;
  WebviewEventLog m_event_log;
  SetupFn m_setup;
  CommandDispatcher m_dispatcher;
  std::shared_ptr<Updater> m_updater;
  EngineTuning m_tuning;
  std::optional<UpdateOffer> m_offer;  // what the last check offered

  GObjectPtr<WebKitWebContext> m_context;
  GObjectPtr<WebKitSettings> m_child_settings;
  GObjectPtr<WebKitUserContentManager> m_child_ucm;
  GObjectPtr<WebKitUserContentManager> m_main_ucm;
  std::unique_ptr<DesktopNotifier> m_notifier;
  // Widgets are made floating and held by what they are put in: the window
  // by GTK until it is destroyed, the overlay by the window, the views by the
  // overlay. Destroying one releases it, so none is held here.
  GtkWidget* m_window = nullptr;
  GtkOverlay* m_overlay = nullptr;
  WebKitWebView* m_main_view = nullptr;
  std::map<std::string, Child, std::less<>> m_children;
  std::string m_start_url;
  std::filesystem::path m_plan_file;
  std::vector<PlannedView> m_prepared;  // made from the start plan, not yet taken by the shell
  std::optional<Lift> m_lift;
  gint64 m_last_shell_recovery = 0;  // monotonic microseconds
  guint m_pending_recovery = 0;
  bool m_drag_inside = false;
  guint m_pending_leave = 0;  // idle source that logs a leave not followed by a drop
};

// ---------------------------------------------------------------------------
// Start-up

Result<void> GtkWindowLayer::run(const AppConfig& config) {
  if (auto r = start(config); !r) return r;
  // A desktop session that ends, Ctrl+C in a terminal or a plain `kill`
  // close the window the normal way: the engine writes the profile's storage
  // out and its helper processes end with it.
  auto on_signal = +[](gpointer self) -> gboolean {
    static_cast<GtkWindowLayer*>(self)->quit();
    return G_SOURCE_CONTINUE;
  };
  const guint signal_sources[] = {g_unix_signal_add(SIGTERM, on_signal, this),
                                  g_unix_signal_add(SIGINT, on_signal, this),
                                  g_unix_signal_add(SIGHUP, on_signal, this)};
  gtk_main();
  for (guint id : signal_sources) g_source_remove(id);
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

void GtkWindowLayer::quit() {
  if (m_window) gtk_widget_destroy(m_window);
}

Result<void> GtkWindowLayer::build_main_window(const AppConfig& config) {
  // One persistent per-user profile shared by every web view.
  GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), config.identifier.c_str(), nullptr));
  GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), config.identifier.c_str(), nullptr));
  auto manager = adopt(webkit_website_data_manager_new("base-data-directory", data_dir.get(), "base-cache-directory",
                                                       cache_dir.get(), nullptr));
  // Memory limits go to the processes when they start: the network
  // process's before its data manager exists, the web processes' with the
  // context.
  if (m_tuning.network_memory_limit_mib > 0) {
    g_autoptr(WebKitMemoryPressureSettings) net = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(net, m_tuning.network_memory_limit_mib);
    webkit_website_data_manager_set_memory_pressure_settings(net);
  }
  if (m_tuning.web_memory_limit_mib > 0 || m_tuning.web_conservative_threshold > 0 ||
      m_tuning.web_strict_threshold > 0) {
    g_autoptr(WebKitMemoryPressureSettings) web = webkit_memory_pressure_settings_new();
    if (m_tuning.web_memory_limit_mib > 0) {
      webkit_memory_pressure_settings_set_memory_limit(web, m_tuning.web_memory_limit_mib);
    }
    if (m_tuning.web_conservative_threshold > 0) {
      webkit_memory_pressure_settings_set_conservative_threshold(web, m_tuning.web_conservative_threshold);
    }
    if (m_tuning.web_strict_threshold > 0) {
      webkit_memory_pressure_settings_set_strict_threshold(web, m_tuning.web_strict_threshold);
    }
    m_context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                                                      "memory-pressure-settings", web, nullptr)));
  } else {
    m_context = adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  }
  webkit_web_context_set_cache_model(
      m_context.get(),
      m_tuning.cache_model == EngineTuning::CacheModel::DocumentViewer    ? WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER
      : m_tuning.cache_model == EngineTuning::CacheModel::DocumentBrowser ? WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER
                                                                          : WEBKIT_CACHE_MODEL_WEB_BROWSER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(m_context.get());
  for (auto& [scheme, entry] : m_schemes) {
    webkit_web_context_register_uri_scheme(
        m_context.get(), scheme.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
          auto* e = static_cast<SchemeEntry*>(data);
          e->layer->handle_scheme_request(request, *e);
        },
        entry.get(), nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  attach_download_dispatch(m_context.get());
  m_notifier = std::make_unique<DesktopNotifier>(
      m_context.get(), std::filesystem::path(data_dir.get()) / "notification-permissions.json", app_handle());

  // The shell's view: its own settings, content manager and user agent.
  auto main_settings = adopt(webkit_settings_new());
  // Accelerated compositing on a software GL stack leaves grey patches where
  // child views move, and almost doubles memory.
  webkit_settings_set_hardware_acceleration_policy(main_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_user_agent(main_settings.get(), config.main_window.user_agent.c_str());
  m_main_ucm = adopt(webkit_user_content_manager_new());
  WebKitUserContentManager* main_ucm = m_main_ucm.get();
  const char* allow[] = {"zentile://app/*", nullptr};
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(host_api_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(main_ucm, script);
  webkit_user_content_manager_register_script_message_handler_with_reply(main_ucm, kMessageHandler, nullptr);
  g_signal_connect(main_ucm, "script-message-with-reply-received::zentile",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<GtkWindowLayer*>(self)->handle_message(value, reply);
                     return TRUE;
                   }),
                   this);

  // Child views: shared settings and a separate content manager, so pages
  // never see the shell's message channel.
  m_child_settings = adopt(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(m_child_settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(m_child_settings.get(), TRUE);
  m_child_ucm = adopt(webkit_user_content_manager_new());

  m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(m_window), config.main_window.title.c_str());
  // The window comes back at the size the last board was shown in.
  m_plan_file = std::filesystem::path(data_dir.get()) / "start-plan.json";
  auto plan = read_start_plan(m_plan_file);
  if (!plan) {
    // Only a cache of the stored board: the shell makes the views itself.
    write_line("the start plan is not used: " + plan.error());
    plan = StartPlan{};
  }
  GdkRectangle work{0, 0, config.main_window.width, config.main_window.height};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &work);
  const auto [width, height] =
      start_window_size(plan.value(), config.main_window.width, config.main_window.height, work.width, work.height);
  gtk_window_set_default_size(GTK_WINDOW(m_window), width, height);
  if (!config.icon_rgba.empty()) {
    g_autoptr(GBytes) bytes = g_bytes_new_static(config.icon_rgba.data(), config.icon_rgba.size());
    auto icon = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config.icon_size, config.icon_size,
                                                config.icon_size * 4));
    gtk_window_set_icon(GTK_WINDOW(m_window), icon.get());
  }
  g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     // The widgets inside go with the window: nothing may touch them later.
                     layer->m_main_view = nullptr;
                     layer->m_overlay = nullptr;
                     layer->m_children.clear();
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
                     if (layer->m_lift && widget == layer->m_lift->area) {
                       *alloc = layer->lift_allocation();
                       return TRUE;
                     }
                     for (const auto& [label, child] : layer->m_children) {
                       if (GTK_WIDGET(child.view) != widget) continue;
                       alloc->x = child.rect.x;
                       alloc->y = child.rect.y;
                       alloc->width = std::max(child.rect.width, 1);
                       alloc->height = std::max(child.rect.height, 1);
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   this);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_overlay));

  m_main_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings",
                                             main_settings.get(), "user-content-manager", main_ucm, nullptr));
  gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_main_view));

  // The shell's view stays on the application's own origin; it opens no windows.
  g_signal_connect(m_main_view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer) -> gboolean {
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
                       auto* action = webkit_navigation_policy_decision_get_navigation_action(
                           WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                       const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                       std::string_view u = uri ? uri : "";
                       if (!u.starts_with(std::string(kAppOrigin) + "/") && u != "about:blank") {
                         webkit_policy_decision_ignore(decision);
                         return TRUE;
                       }
                     }
                     return FALSE;
                   }),
                   nullptr);

  g_signal_connect(m_main_view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
                     return present_script_dialog(static_cast<GtkWindowLayer*>(self)->m_window, dialog);
                   }),
                   this);

  // Drag and drop over the shell: one diagnostic line per event, nothing else changes.
  g_signal_connect(m_main_view, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) -> gboolean {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     std::string at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                     layer->log_webview_event("main",
                                              (layer->m_drag_inside ? "arrastre sobre " : "arrastre entra en ") + at);
                     layer->m_drag_inside = true;
                     return FALSE;
                   }),
                   this);
  // GTK sends drag-leave before drag-drop on every drop, so a leave is only
  // logged once it is clear that no drop follows it.
  g_signal_connect(m_main_view, "drag-leave", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, gpointer self) {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     layer->m_drag_inside = false;
                     if (layer->m_pending_leave) return;
                     layer->m_pending_leave = g_idle_add(
                         [](gpointer data) -> gboolean {
                           auto* l = static_cast<GtkWindowLayer*>(data);
                           l->m_pending_leave = 0;
                           l->log_webview_event("main", "arrastre sale");
                           return G_SOURCE_REMOVE;
                         },
                         layer);
                   }),
                   this);
  g_signal_connect(m_main_view, "drag-drop",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self) -> gboolean {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     layer->m_drag_inside = false;
                     if (layer->m_pending_leave) {
                       g_source_remove(layer->m_pending_leave);
                       layer->m_pending_leave = 0;
                     }
                     layer->log_webview_event(
                         "main", "arrastre suelta en (" + std::to_string(x) + ", " + std::to_string(y) + ")");
                     return FALSE;
                   }),
                   this);

  // Events of the bus reach the shell's listeners.
  m_shell_listener = m_bus->listen(
      std::string(EventBus::kAllEvents),
      [this](const std::string& event, const std::string& payload) { dispatch_to_shell("event", event, payload); });

  g_signal_connect(m_main_view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     write_line(std::string("the shell's web process ended (") +
                                (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash") +
                                "); reloading the board");
                     static_cast<GtkWindowLayer*>(self)->recover_shell();
                   }),
                   this);

  m_start_url = app_url(config.main_window.start_document);
  webkit_web_view_load_uri(m_main_view, m_start_url.c_str());
  gtk_widget_show_all(m_window);
  prepare_planned_views(plan.value(), width, height);
  return {};
}

void GtkWindowLayer::prepare_planned_views(const StartPlan& plan, int window_width, int window_height) {
  for (auto& v : views_to_prepare(plan, window_width, window_height)) {
    auto made =
        create_webview(v.label, v.url, Rect{v.x, v.y, v.width, v.height}, v.separate_process, {}, /*announce=*/false);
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

void GtkWindowLayer::recover_shell() {
  // The reloaded shell makes every panel's view again under the same labels,
  // so the views of the ended one go first.
  std::vector<GtkWidget*> children;
  for (const auto& [label, child] : m_children) children.push_back(GTK_WIDGET(child.view));
  end_lift();
  m_children.clear();
  m_prepared.clear();
  for (GtkWidget* w : children) gtk_widget_destroy(w);
  if (m_pending_recovery) return;
  // A shell that ends again at once is not reloaded in a tight loop.
  const gint64 now = g_get_monotonic_time();
  const bool again_soon = m_last_shell_recovery != 0 && now - m_last_shell_recovery < 10 * G_USEC_PER_SEC;
  m_pending_recovery = g_timeout_add(
      again_soon ? 5000 : 0,
      [](gpointer self) -> gboolean {
        auto* layer = static_cast<GtkWindowLayer*>(self);
        layer->m_pending_recovery = 0;
        layer->m_last_shell_recovery = g_get_monotonic_time();
        if (layer->m_main_view) webkit_web_view_load_uri(layer->m_main_view, layer->m_start_url.c_str());
        return G_SOURCE_REMOVE;
      },
      this);
}

// ---------------------------------------------------------------------------
// A lifted panel

namespace {

// Where a realized widget's top-left corner lies on the screen.
std::pair<int, int> widget_origin(GtkWidget* w) {
  int x = 0;
  int y = 0;
  gdk_window_get_origin(gtk_widget_get_window(w), &x, &y);
  if (!gtk_widget_get_has_window(w)) {
    GtkAllocation a;
    gtk_widget_get_allocation(w, &a);
    x += a.x;
    y += a.y;
  }
  return {x, y};
}

void rounded_box_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -G_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, G_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, G_PI / 2, G_PI);
  cairo_arc(cr, x + r, y + r, r, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

}  // namespace

Result<void> GtkWindowLayer::lift_webview(const LiftRequest& r) {
  auto it = m_children.find(r.label);
  if (it == m_children.end()) return make_error(webview_not_found(r.label));
  end_lift();

  // The picture: what the shell's view shows at the box, drawn from its own
  // backing store (the child views are separate widgets and are not in it).
  GtkWidget* shell = GTK_WIDGET(m_main_view);
  const int scale = std::max(1, gtk_widget_get_scale_factor(shell));
  SurfacePtr picture(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.width * scale, r.height * scale));
  cairo_surface_set_device_scale(picture.get(), scale, scale);
  cairo_t* cr = cairo_create(picture.get());
  cairo_translate(cr, -r.x, -r.y);
  gtk_widget_draw(shell, cr);
  cairo_destroy(cr);
  if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS) {
    return make_error("the lifted panel's picture could not be drawn");
  }

  Lift lift;
  lift.label = r.label;
  lift.box = Rect{r.x, r.y, r.width, r.height};
  lift.picture = std::move(picture);
  lift.shadow = drop_shadow(r.width, r.height, r.radius, r.shadow_y, r.shadow_blur);
  lift.radius = r.radius;
  lift.shadow_alpha = r.shadow_alpha;
  lift.view_dx = it->second.rect.x - r.x;
  lift.view_dy = it->second.rect.y - r.y;
  lift.area = gtk_drawing_area_new();
  m_lift = std::move(lift);

  g_signal_connect(m_lift->area, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* c, gpointer self) -> gboolean {
                     static_cast<GtkWindowLayer*>(self)->draw_lift(c);
                     return TRUE;
                   }),
                   this);
  gtk_overlay_add_overlay(m_overlay, m_lift->area);
  gtk_overlay_set_overlay_pass_through(m_overlay, m_lift->area, TRUE);
  // Just under the panel's view, over every view under it.
  int index = -1;
  gtk_container_child_get(GTK_CONTAINER(m_overlay), GTK_WIDGET(it->second.view), "index", &index, nullptr);
  if (index >= 0) gtk_overlay_reorder_overlay(m_overlay, m_lift->area, index);
  gtk_widget_show(m_lift->area);

  if (r.follow) {
    // From now on the pointer's moves stop here: the shell's view, which
    // holds the pointer since the press, gets none of them until the
    // release, so nothing runs in the shell's process as the panel moves.
    m_lift->follow = r.follow_plan();
    m_lift->motion_handler = g_signal_connect(
        shell, "motion-notify-event", G_CALLBACK(+[](GtkWidget* w, GdkEventMotion* e, gpointer self) -> gboolean {
          auto* layer = static_cast<GtkWindowLayer*>(self);
          if (!layer->m_lift || !layer->m_lift->follow) return FALSE;
          if (!(e->state & GDK_BUTTON1_MASK)) {
            // The release went elsewhere: the drag is the shell's again.
            layer->stop_following();
            return FALSE;
          }
          const auto origin = widget_origin(w);
          layer->follow_pointer(e->x_root - origin.first, e->y_root - origin.second, false);
          return TRUE;
        }),
        this);
    // The release goes on to the shell, which drops the panel; the pointer
    // is the shell's again from then on.
    m_lift->release_handler =
        g_signal_connect(shell, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer self) {
                           if (e->button == GDK_BUTTON_PRIMARY) static_cast<GtkWindowLayer*>(self)->stop_following();
                           return FALSE;
                         }),
                         this);
    // The first place: where the pointer is now.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(shell));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double px = r.press_x;
    double py = r.press_y;
    if (pointer) {
      int rx = 0;
      int ry = 0;
      gdk_device_get_position(pointer, nullptr, &rx, &ry);
      auto [ox, oy] = widget_origin(shell);
      px = rx - ox;
      py = ry - oy;
    }
    follow_pointer(px, py, true);
  }
  return {};
}

void GtkWindowLayer::follow_pointer(double px, double py, bool tell) {
  if (!m_lift || !m_lift->follow) return;
  const FollowStep step = follow_step(*m_lift->follow, px, py);
  const std::string label = m_lift->label;
  const int x = static_cast<int>(std::lround(step.x));
  const int y = static_cast<int>(std::lround(step.y));
  // A pointer that moves while the panel stays (held at the board's edge or
  // by a snap) lays nothing out again.
  if (x != m_lift->box.x || y != m_lift->box.y) (void)move_lift(x, y);
  if (!m_lift) return;
  if (tell || step.differs_for_shell(m_lift->told)) {
    nlohmann::json j{{"x", step.x}, {"y", step.y}, {"swap", step.swap}};
    j["guideV"] = step.guide_v ? nlohmann::json(*step.guide_v) : nlohmann::json(nullptr);
    j["guideH"] = step.guide_h ? nlohmann::json(*step.guide_h) : nlohmann::json(nullptr);
    dispatch_to_shell("lift", label, j.dump());
  }
  m_lift->told = step;
}

void GtkWindowLayer::stop_following() {
  if (!m_lift) return;
  for (gulong* h : {&m_lift->motion_handler, &m_lift->release_handler}) {
    if (*h && m_main_view) g_signal_handler_disconnect(m_main_view, *h);
    *h = 0;
  }
  m_lift->follow.reset();
}

Result<void> GtkWindowLayer::move_lift(int x, int y) {
  if (!m_lift) return make_error("no panel is lifted");
  auto it = m_children.find(m_lift->label);
  if (it == m_children.end()) {
    std::string label = m_lift->label;
    end_lift();
    return make_error(webview_not_found(label));
  }
  m_lift->box.x = x;
  m_lift->box.y = y;
  it->second.rect.x = x + m_lift->view_dx;
  it->second.rect.y = y + m_lift->view_dy;
  gtk_widget_queue_resize(m_lift->area);
  gtk_widget_queue_resize(GTK_WIDGET(it->second.view));
  return {};
}

GdkRectangle GtkWindowLayer::lift_allocation() const {
  const Lift& l = *m_lift;
  return GdkRectangle{l.box.x - l.shadow.box_x, l.box.y - l.shadow.box_y,
                      cairo_image_surface_get_width(l.shadow.mask.get()),
                      cairo_image_surface_get_height(l.shadow.mask.get())};
}

void GtkWindowLayer::draw_lift(cairo_t* cr) const {
  if (!m_lift) return;
  const Lift& l = *m_lift;
  const double bx = l.shadow.box_x;
  const double by = l.shadow.box_y;
  if (l.shadow_alpha > 0) {
    // The shadow shows only around the box, as a box shadow does.
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, 0, 0, cairo_image_surface_get_width(l.shadow.mask.get()),
                    cairo_image_surface_get_height(l.shadow.mask.get()));
    rounded_box_path(cr, bx, by, l.box.width, l.box.height, l.radius);
    cairo_clip(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, l.shadow_alpha);
    cairo_mask_surface(cr, l.shadow.mask.get(), 0, 0);
    cairo_restore(cr);
  }
  rounded_box_path(cr, bx, by, l.box.width, l.box.height, l.radius);
  cairo_clip(cr);
  cairo_set_source_surface(cr, l.picture.get(), bx, by);
  cairo_paint(cr);
}

void GtkWindowLayer::end_lift() {
  if (!m_lift) return;
  stop_following();
  GtkWidget* area = m_lift->area;
  m_lift.reset();
  gtk_widget_destroy(area);
}

// ---------------------------------------------------------------------------
// Custom schemes

void GtkWindowLayer::handle_scheme_request(WebKitURISchemeRequest* request, const SchemeEntry& entry) {
  if (entry.main_view_only) {
    // Whatever asks (a navigation, an iframe, a fetch, a redirect, a worker),
    // only requests made on behalf of the shell's own view are answered.
    WebKitWebView* requester = webkit_uri_scheme_request_get_web_view(request);
    if (!m_main_view || requester != m_main_view) {
      GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                          "the application's own pages are not available here"));
      webkit_uri_scheme_request_finish_error(request, error.get());
      return;
    }
  }
  const SchemeHandler& handler = entry.handler;
  SchemeRequest req;
  req.uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  req.path = path ? path : "";
  while (!req.path.empty() && req.path.front() == '/') req.path.erase(0, 1);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  req.method = method ? method : "GET";

  SchemeResponse res = handler(req);
  gpointer boxed_body = box(std::move(res.body));
  const std::string& body = peek<std::string>(boxed_body);
  auto stream =
      adopt(g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), [](gpointer) {}));
  // The stream does not copy; the string lives as long as the stream.
  g_object_set_data_full(G_OBJECT(stream.get()), "zt-body", boxed_body, release<std::string>);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(res.status), nullptr);
  if (!res.content_type.empty()) webkit_uri_scheme_response_set_content_type(response.get(), res.content_type.c_str());
  if (!res.headers.empty()) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : res.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  }
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// ---------------------------------------------------------------------------
// The shell's message channel

void GtkWindowLayer::handle_message(JSCValue* value, WebKitScriptMessageReply* reply) {
  // Only the shell document, on the application's own origin, may talk to us.
  const char* uri = m_main_view ? webkit_web_view_get_uri(m_main_view) : nullptr;
  if (!uri || !std::string_view(uri).starts_with(std::string(kAppOrigin) + "/")) {
    webkit_script_message_reply_return_error_message(reply, "not allowed from this document");
    return;
  }
  std::string text;
  if (jsc_value_is_string(value)) {
    GCharPtr s(jsc_value_to_string(value));
    if (s) text = s.get();
  }
  // Most answers are given at once; the updater's come later, from the main
  // loop. The references taken here belong to the answer, given once, which
  // releases them. They are not tied to the copies of the answer function:
  // one that is dropped unanswered may go on the updater's thread, where
  // WebKit's objects must not be released. A reply that never comes (the
  // window closed meanwhile) is dropped with the process.
  webkit_script_message_reply_ref(reply);
  auto* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  handle_shell_message(text, m_dispatcher, *this, [reply, context](Result<nlohmann::json> result) {
    OwnedPtr<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_ref(reply);
    auto context_ref = adopt(context);
    if (!result) {
      webkit_script_message_reply_return_error_message(reply, error_answer(result).c_str());
    } else {
      std::string answer_text = result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      auto answer = adopt(jsc_value_new_string(context, answer_text.c_str()));
      webkit_script_message_reply_return_value(reply, answer.get());
    }
  });
}

// ---------------------------------------------------------------------------
// The updater

void GtkWindowLayer::check_for_update(Reply done) {
  // Without an updater, or with updating off (no key, a system install),
  // there is never anything to offer.
  if (!m_updater || !m_updater->enabled()) return done(nlohmann::json(nullptr));
  m_updater->check_async([this, gate = m_gate, done](Result<std::optional<UpdateOffer>> offer) {
    // On the updater's worker: the answer goes to the main loop. Once the
    // window is gone, the gate refuses it and `this` is never touched.
    gate->post([this, done, offer = std::move(offer)]() mutable {
      if (!offer) return done(Error{"the update check failed: " + offer.error()});
      m_offer = std::move(offer.value());
      if (!m_offer) return done(nlohmann::json(nullptr));
      done(nlohmann::json{{"version", m_offer->version}, {"notes", m_offer->notes}});
    });
  });
}

void GtkWindowLayer::install_update(Reply done) {
  if (!m_updater || !m_updater->enabled() || !m_offer) {
    return done(make_error("no update has been offered"));
  }
  // The download's progress goes to the shell at most every 100 ms, and once
  // more when the last byte is in.
  auto progress = [this, gate = m_gate, last = std::chrono::steady_clock::time_point{}](std::uint64_t received,
                                                                                        std::uint64_t total) mutable {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(100) && received != total) return;
    last = now;
    gate->post([this, received, total] {
      dispatch_to_shell("update", "progress", nlohmann::json{{"received", received}, {"total", total}}.dump());
    });
  };
  m_updater->download_and_install_async(
      *m_offer, std::move(progress), [this, gate = m_gate, done](Result<void> installed) {
        gate->post([this, done, installed = std::move(installed)] {
          // Installed once: the offer is spent (and the updater refuses any
          // further install in this run).
          if (installed) m_offer.reset();
          if (!installed && installed.error() == kUpdateCancelled) return done(Error{installed.error()});
          if (!installed) return done(Error{"the update could not be installed: " + installed.error()});
          done(nlohmann::json(nullptr));
        });
      });
}

void GtkWindowLayer::cancel_update(Reply done) {
  if (m_updater) m_updater->cancel();
  done(nlohmann::json(nullptr));
}

// ---------------------------------------------------------------------------
// Child web views

Result<void> GtkWindowLayer::create_webview(const std::string& label, const std::string& url, Rect rect,
                                            bool separate_process, const std::string& session_state, bool announce) {
  if (!m_overlay) return make_error("the main window does not exist");
  if (!is_valid_webview_label(label) || label == "main") {
    return make_error("invalid web view label `" + label +
                      "`: use letters, digits, '-', '/', ':' and '_' (and not \"main\")");
  }
  if (m_children.contains(label)) return make_error("a web view with label `" + label + "` already exists");
  if (rect.width < 0 || rect.height < 0) return make_error("a web view's size cannot be negative");
  if (is_app_scheme_address(url)) return make_error("a child web view cannot load the application's own pages");

  // Pages of one site already trust each other: a new one joins the web
  // process of a live view of its site, as a browser's tabs do. Different
  // sites never share, and the shell's own view is never joined.
  const std::string site = site_of(url);
  WebKitWebView* related = separate_process ? nullptr : process_of_site(site);
  // A related view takes its web context from the view it joins.
  auto* view =
      related
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings",
                                         m_child_settings.get(), "user-content-manager", m_child_ucm.get(), nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", m_context.get(), "settings",
                                         m_child_settings.get(), "user-content-manager", m_child_ucm.get(), nullptr));
  Child child;
  child.view = view;
  child.rect = rect;
  child.site = site;
  m_children.emplace(label, std::move(child));
  attach_child_features(view, label, app_handle());
  m_notifier->attach(view, label);
  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_child_policy), nullptr);
  // The view keeps its own copy of its label for its handlers, freed with it.
  auto* label_copy = g_strdup(label.c_str());
  g_object_set_data_full(G_OBJECT(view), "zt-label", label_copy, g_free);
  g_signal_connect(view, "notify::title", G_CALLBACK(+[](GObject* obj, GParamSpec*, gpointer self) {
                     auto* v = WEBKIT_WEB_VIEW(obj);
                     const char* title = webkit_web_view_get_title(v);
                     const char* l = static_cast<const char*>(g_object_get_data(obj, "zt-label"));
                     static_cast<GtkWindowLayer*>(self)->dispatch_to_shell("title", l, std::string(title ? title : ""));
                   }),
                   this);
  // A committed load means a new page: the shell re-sends what it put into the old one.
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer self) {
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     // A page that left its site may still sit in the old site's
                     // process (or not): it lends its process to nobody from now on.
                     if (Child* child = layer->child_of(v)) {
                       const char* uri = webkit_web_view_get_uri(v);
                       if (site_of(uri ? uri : "") != child->site) child->left_site = true;
                       child->process_alive = true;
                       child->committed_uri = uri ? uri : "";
                     }
                     const char* l = static_cast<const char*>(g_object_get_data(G_OBJECT(v), "zt-label"));
                     layer->dispatch_to_shell("committed", l, std::nullopt);
                   }),
                   this);
  // The page's web process ended (a crash, the memory limit): the shell shows
  // the panel's stopped state and reloads it.
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer self) {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     if (Child* child = layer->child_of(v)) child->process_alive = false;
                     const char* l = static_cast<const char*>(g_object_get_data(G_OBJECT(v), "zt-label"));
                     const char* why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                                       : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                                                                                            : "ended";
                     layer->dispatch_to_shell("terminated", l, std::string(why));
                   }),
                   this);
  // Sound starting or stopping: the shell keeps a page that plays sound awake.
  g_signal_connect(view, "notify::is-playing-audio", G_CALLBACK(+[](GObject* obj, GParamSpec*, gpointer self) {
                     const bool playing = webkit_web_view_is_playing_audio(WEBKIT_WEB_VIEW(obj));
                     const char* l = static_cast<const char*>(g_object_get_data(obj, "zt-label"));
                     static_cast<GtkWindowLayer*>(self)->dispatch_to_shell("audio", l, playing ? "playing" : "silent");
                   }),
                   this);
  g_signal_connect(view, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* layer = static_cast<GtkWindowLayer*>(self);
                     if (layer->m_lift) {
                       auto it = layer->m_children.find(layer->m_lift->label);
                       if (it != layer->m_children.end() && GTK_WIDGET(it->second.view) == w) layer->end_lift();
                     }
                     std::erase_if(layer->m_children, [w](const auto& kv) { return GTK_WIDGET(kv.second.view) == w; });
                   }),
                   this);

  gtk_overlay_add_overlay(m_overlay, GTK_WIDGET(view));
  gtk_overlay_set_overlay_pass_through(m_overlay, GTK_WIDGET(view), TRUE);
  gtk_widget_show(GTK_WIDGET(view));
  if (session_state.empty()) {
    webkit_web_view_load_uri(view, url.c_str());
  } else if (!restore_session_state(view, session_state)) {
    // A page is never left blank for want of its history.
    write_line("web view " + label + ": its saved session state could not be restored; loading its address");
    webkit_web_view_load_uri(view, url.c_str());
  }

  // Created is reported once the view exists in the widget tree, after the
  // shell has had the chance to subscribe.
  if (!announce) return {};
  post([this, label] {
    if (m_children.contains(label)) dispatch_to_shell("created", label, std::nullopt);
  });
  return {};
}

// ---------------------------------------------------------------------------
// Programs started for the user

Result<void> spawn_detached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  GError* raw = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib double-forks: nothing waits and no
  // zombie is left behind. No shell is involved; each argument stays one.
  gboolean ok = g_spawn_async(
      nullptr, args.data(), nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
      nullptr, nullptr, &raw);
  GErrorPtr error(raw);
  if (!ok) return make_error(error ? error->message : "the program could not be started");
  return {};
}

Result<void> GtkWindowLayer::open_url(const std::string& url) { return spawn_detached({"xdg-open", url}); }

Result<void> GtkWindowLayer::show_in_folder(const std::string& path) {
  GCharPtr dir(g_path_get_dirname(path.c_str()));
  std::string folder = dir.get();
  // With a session bus, ask the file manager to show the file selected;
  // otherwise (or when no file manager answers) open its folder.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return spawn_detached({"xdg-open", folder});
  GError* raw = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  GErrorPtr error(raw);
  if (!uri) return spawn_detached({"xdg-open", folder});
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return spawn_detached({"xdg-open", folder});
  const char* uris[] = {uri.get(), nullptr};
  // The call keeps the connection until its reply; the floating parameters
  // are taken by the call.
  g_dbus_connection_call(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        auto folder = unbox<std::string>(data);
        GError* raw = nullptr;
        g_autoptr(GVariant) out = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &raw);
        GErrorPtr err(raw);
        if (err) (void)spawn_detached({"xdg-open", *folder});
      },
      box(folder));
  return {};
}

}  // namespace
}  // namespace gtk

std::unique_ptr<WindowLayer> create_window_layer() { return std::make_unique<gtk::GtkWindowLayer>(); }

}  // namespace zt
