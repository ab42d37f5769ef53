#include "platform/gtk/child_view.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "core/output.h"
#include "platform/gtk/site.h"

namespace zt::gtk {

namespace {

// Addresses that the hooks report: valid text, neither empty nor about:blank,
// and never one of the application's own pages (which no page may open).
bool reportable(const char* uri) {
  if (!uri || !*uri || !g_utf8_validate(uri, -1, nullptr)) return false;
  return std::string_view(uri) != "about:blank" && !is_app_scheme_address(uri);
}

// Clip coordinates are device pixels; GTK widget coordinates are divided by
// the window's scale factor.
RegionPtr to_widget_units(const cairo_region_t* region, int scale) {
  if (scale <= 1) return RegionPtr(cairo_region_copy(region));
  RegionPtr out(cairo_region_create());
  for (int i = 0; i < cairo_region_num_rectangles(region); ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region, i, &r);
    int x0 = static_cast<int>(std::floor(double(r.x) / scale)), y0 = static_cast<int>(std::floor(double(r.y) / scale));
    int x1 = static_cast<int>(std::ceil(double(r.x + r.width) / scale));
    int y1 = static_cast<int>(std::ceil(double(r.y + r.height) / scale));
    cairo_rectangle_int_t s{x0, y0, x1 - x0, y1 - y0};
    cairo_region_union_rectangle(out.get(), &s);
  }
  return out;
}

}  // namespace

ChildView::ChildView(ChildViewHost& host, WebKitWebView* view, std::string label, Rect rect, std::string site,
                     std::string container, AppHandle app)
    : m_host(host),
      m_view(adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view)))),
      m_label(std::move(label)),
      m_rect(rect),
      m_app(std::move(app)),
      m_site(std::move(site)),
      m_container(std::move(container)) {
  m_signals.push_back(connect(view, "draw", on_draw, this));
  m_signals.push_back(connect(view, "decide-policy", on_decide_policy, this));
  m_signals.push_back(connect(view, "create", on_create, this));
  m_signals.push_back(connect(view, "load-changed", on_load_changed, this));
  m_signals.push_back(connect(view, "notify::title", on_title_changed, this));
  m_signals.push_back(connect(view, "load-failed", on_load_failed, this));
  m_signals.push_back(connect(view, "load-failed-with-tls-errors", on_load_failed_with_tls_errors, this));
  m_signals.push_back(connect(view, "web-process-terminated", on_process_terminated, this));
  m_signals.push_back(connect(view, "notify::is-playing-audio", on_audio_changed, this));
  m_signals.push_back(connect(view, "destroy", on_destroy, this));
  m_signals.push_back(connect(view, "button-press-event", on_button_press, this));
  m_signals.push_back(connect(view, "key-press-event", on_key, this));
  m_signals.push_back(connect(view, "key-release-event", on_key, this));
}

ChildView::~ChildView() {
  if (m_failure_timer) g_source_remove(m_failure_timer);
  m_signals.clear();
  GtkWidget* w = widget();
  // Destroying the widget takes it out of the overlay; one already going
  // (its window is being destroyed) goes on its own.
  if (!gtk_widget_in_destruction(w) && gtk_widget_get_parent(w)) gtk_widget_destroy(w);
}

// --- Loading -------------------------------------------------------------------

void ChildView::load(const std::string& url, const std::string& session_state) {
  if (session_state.empty()) {
    webkit_web_view_load_uri(view(), url.c_str());
    return;
  }
  gsize size = 0;
  g_autofree guchar* data = g_base64_decode(session_state.c_str(), &size);
  WebKitBackForwardListItem* current = nullptr;
  if (data && size > 0) {
    g_autoptr(GBytes) bytes = g_bytes_new(data, size);
    g_autoptr(WebKitWebViewSessionState) state = webkit_web_view_session_state_new(bytes);
    if (state) {
      webkit_web_view_restore_session_state(view(), state);
      current = webkit_back_forward_list_get_current_item(webkit_web_view_get_back_forward_list(view()));
    }
  }
  // Going to the current item brings the page back where it was scrolled.
  if (current) {
    webkit_web_view_go_to_back_forward_list_item(view(), current);
    return;
  }
  // A page is never left blank for want of its history.
  write_line("web view " + m_label + ": its saved session state could not be restored; loading its address");
  webkit_web_view_load_uri(view(), url.c_str());
}

void ChildView::reload() {
  const char* current = webkit_web_view_get_uri(view());
  const std::string uri = current && *current ? current : m_committed_uri;
  if (m_process_alive) {
    webkit_web_view_reload(view());
  } else if (!uri.empty()) {
    // A view whose web process ended gets a new one only by loading again.
    webkit_web_view_load_uri(view(), uri.c_str());
  }
}

std::string ChildView::session_state() const {
  g_autoptr(WebKitWebViewSessionState) state = webkit_web_view_get_session_state(view());
  g_autoptr(GBytes) bytes = webkit_web_view_session_state_serialize(state);
  gsize size = 0;
  const auto* data = static_cast<const guchar*>(g_bytes_get_data(bytes, &size));
  g_autofree char* text = g_base64_encode(data, size);
  return text;
}

bool ChildView::lends_process_to(const std::string& container, const std::string& site) const {
  return !site.empty() && m_container == container && m_site == site && !m_left_site && m_process_alive;
}

// --- Place, clip and input --------------------------------------------------------

void ChildView::set_position(int x, int y) {
  m_rect.x = x;
  m_rect.y = y;
  gtk_widget_queue_resize(widget());
}

void ChildView::set_size(int width, int height) {
  m_rect.width = width;
  m_rect.height = height;
  // The clip is rebuilt for the new size.
  const ViewBounds bounds = device_bounds();
  if (m_clip && (m_clip_bounds.width != bounds.width || m_clip_bounds.height != bounds.height)) {
    m_clip_bounds = bounds;
    set_region(build_clip_region(*m_clip, bounds));
  }
  gtk_widget_queue_resize(widget());
}

ViewBounds ChildView::device_bounds() const {
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget()));
  return ViewBounds{std::max(m_rect.width, 1) * scale, std::max(m_rect.height, 1) * scale};
}

void ChildView::set_clip(const ClipRequest& clip) {
  // The region is built for the view's size: nothing outside it costs.
  m_clip = clip;
  m_clip_bounds = device_bounds();
  set_region(build_clip_region(clip, m_clip_bounds));
}

void ChildView::set_region(std::optional<RegionPtr> region) {
  // The shell re-sends the same clip many times a second (every placement,
  // visibility pass and mask refresh). An unchanged region leaves what is
  // drawn and where clicks go as they are: skip the input shape and the
  // redraw of the whole view.
  bool same =
      region.has_value() == m_region.has_value() && (!region || cairo_region_equal(region->get(), m_region->get()));
  if (same) return;
  m_region = std::move(region);
  update_input_shape();
  gtk_widget_queue_draw(widget());
}

void ChildView::update_input_shape() {
  if (!m_interactive) {
    RegionPtr empty(cairo_region_create());
    gtk_widget_input_shape_combine_region(widget(), empty.get());
  } else if (m_region) {
    RegionPtr shape = to_widget_units(m_region->get(), gtk_widget_get_scale_factor(widget()));
    gtk_widget_input_shape_combine_region(widget(), shape.get());
  } else {
    gtk_widget_input_shape_combine_region(widget(), nullptr);
  }
}

bool ChildView::set_interactive(bool pointer, bool keyboard) {
  m_interactive = pointer;
  m_keyboard = pointer && keyboard;
  update_input_shape();
  // A view taking the pointer takes the focus on a press (its page's text
  // fields need it once the shell gives it keys).
  gtk_widget_set_can_focus(widget(), pointer);
  if (m_keyboard) return false;
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget());
  if (!GTK_IS_WINDOW(toplevel) || gtk_window_get_focus(GTK_WINDOW(toplevel)) != widget()) return false;
  gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
  return true;
}

// A window shape does not clip what a WebKitWebView draws, and a clip set on
// the cairo context before its own draw is ignored. So the view paints into
// a group, and only the region of that group reaches the screen.
gboolean ChildView::on_draw(GtkWidget* widget, cairo_t* cr, ChildView* self) {
  if (!self->m_region) return FALSE;  // the class draws as usual
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
  OwnedPtr<cairo_pattern_t, cairo_pattern_destroy> pattern(cairo_pop_group(cr));
  cairo_save(cr);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (scale > 1) cairo_scale(cr, 1.0 / scale, 1.0 / scale);  // the region is in device pixels
  gdk_cairo_region(cr, self->m_region->get());
  cairo_restore(cr);  // the path keeps its device coordinates
  cairo_clip(cr);
  cairo_set_source(cr, pattern.get());
  cairo_paint(cr);
  return TRUE;
}

// --- Navigation, popups and address hooks ---------------------------------------------

void ChildView::install_hooks(std::string label, AppHandle app) {
  // One dispatcher per signal serves every hook set: a policy handler that
  // takes the decision stops the signal, so a second handler would never run.
  if (m_hooks.empty()) {
    const char* uri = webkit_web_view_get_uri(view());
    m_last_uri = uri ? uri : "";
    m_signals.push_back(connect(view(), "notify::uri", on_uri_changed, this));
  }
  m_hooks.push_back(HookSet{std::move(app), std::move(label)});
}

void ChildView::report_popup(const std::string& address, bool user_gesture, bool new_tab) const {
  // Each hook set hears of the popup under the label it was installed with.
  for (const auto& h : m_hooks) (void)emit(h.app, bus_event::popup(address, h.label, user_gesture, new_tab));
}

namespace {

// A link followed with the middle button or with Ctrl held: browsers open it
// in a new tab and leave the page as it is.
bool opens_as_tab(WebKitNavigationAction* action) {
  if (webkit_navigation_action_get_navigation_type(action) != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) return false;
  const guint button = webkit_navigation_action_get_mouse_button(action);
  const guint mods = webkit_navigation_action_get_modifiers(action) &
                     (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  return button == GDK_BUTTON_MIDDLE || (button == GDK_BUTTON_PRIMARY && mods == GDK_CONTROL_MASK);
}

}  // namespace

// Navigation and response rules of every child view, hooked or not, then the
// hooks' new windows and new tabs. New windows come two ways: a target=_blank
// link asks through the NEW_WINDOW_ACTION policy decision, window.open()
// through "create". Neither opens anything while the view is hooked. A link
// opened as a tab (opens_as_tab) is reported as a popup marked as a tab,
// whichever decision it asks through, and the page stays.
gboolean ChildView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     ChildView* self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Pages never reach the application's own pages, in any frame or window.
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_app_scheme_address(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (self->m_hooks.empty()) return FALSE;
    const bool tab = opens_as_tab(action);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && !tab) return FALSE;
    std::string address = reportable(uri) ? uri : "";
    const bool gesture = webkit_navigation_action_is_user_gesture(action);
    webkit_policy_decision_ignore(decision);
    if (!address.empty()) self->report_popup(address, gesture, tab);
    return TRUE;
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

GtkWidget* ChildView::on_create(WebKitWebView*, WebKitNavigationAction* action, ChildView* self) {
  if (self->m_hooks.empty()) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (reportable(uri)) self->report_popup(uri, webkit_navigation_action_is_user_gesture(action));
  return nullptr;  // no window: the page's window.open() yields null
}

// notify::uri fires for new documents, fragments and the history API alike,
// and also without a change: a navigation that turns into a download puts
// the same address back. Only changes are reported.
void ChildView::on_uri_changed(GObject*, GParamSpec*, ChildView* self) {
  const char* uri = webkit_web_view_get_uri(self->view());
  std::string current = uri ? uri : "";
  if (current == self->m_last_uri) return;
  self->m_last_uri = current;
  if (!reportable(uri)) return;
  for (const auto& h : self->m_hooks) (void)emit(h.app, bus_event::url_changed(h.label, uri));
}

// --- What the shell hears ---------------------------------------------------------------

// A committed load means a new page: the shell re-sends what it put into the old one.
void ChildView::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, ChildView* self) {
  if (event == WEBKIT_LOAD_FINISHED && self->m_failure && self->m_error_page_committed) self->tell_failure();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (reportable(uri)) self->m_shown_document = true;
  // A page that left its site may still sit in the old site's process (or
  // not): it lends its process to nobody from now on.
  if (site_of(uri ? uri : "") != self->m_site) self->m_left_site = true;
  self->m_process_alive = true;
  self->m_committed_uri = uri ? uri : "";
  if (self->m_failure) {
    self->m_error_page_committed = true;
    return;
  }
  self->m_host.notify_shell(notice::committed(self->m_label));
}

void ChildView::hold_failure(ShellNotice failure) {
  if (m_failure) tell_failure();
  m_failure = std::move(failure);
  m_error_page_committed = false;
  constexpr guint kErrorPageWaitMs = 2000;
  m_failure_timer = g_timeout_add(
      kErrorPageWaitMs,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ChildView*>(data);
        self->m_failure_timer = 0;
        self->tell_failure();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ChildView::tell_failure() {
  if (m_failure_timer) g_source_remove(m_failure_timer);
  m_failure_timer = 0;
  if (!m_failure) return;
  ShellNotice failure = std::move(*m_failure);
  m_failure.reset();
  const bool committed = m_error_page_committed;
  m_error_page_committed = false;
  m_host.notify_shell(std::move(failure));
  if (committed) m_host.notify_shell(notice::committed(m_label));
}

void ChildView::on_title_changed(GObject*, GParamSpec*, ChildView* self) {
  const char* title = webkit_web_view_get_title(self->view());
  self->m_host.notify_shell(notice::title_changed(self->m_label, title ? title : ""));
}

// A refused certificate: the load fails next, and is told as a TLS failure.
gboolean ChildView::on_load_failed_with_tls_errors(WebKitWebView*, const char* failing_uri, GTlsCertificate*,
                                                   GTlsCertificateFlags, ChildView* self) {
  self->m_tls_failed_uri = failing_uri ? failing_uri : "";
  return FALSE;
}

// The page's main document could not be loaded. A load that was stopped (by
// another navigation, or because it became a download) did not fail. The
// engine's own error page still shows, and the shell hears of the failure
// once it has loaded (hold_failure).
gboolean ChildView::on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error,
                                   ChildView* self) {
  const std::string uri = failing_uri ? failing_uri : "";
  const bool tls_refused = !self->m_tls_failed_uri.empty() && self->m_tls_failed_uri == uri;
  self->m_tls_failed_uri.clear();
  if (error &&
      (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
       g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
       g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD))) {
    return FALSE;
  }
  if (!g_utf8_validate(uri.c_str(), -1, nullptr)) return FALSE;
  LoadFailure why = LoadFailure::Other;
  if (tls_refused || (error && error->domain == G_TLS_ERROR)) {
    why = LoadFailure::Tls;
  } else if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED)) {
    why = LoadFailure::Refused;
  } else if (error &&
             (error->domain == G_RESOLVER_ERROR || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND))) {
    why = LoadFailure::Dns;
  }
  write_line("web view " + self->m_label + ": load failed (" + (error ? g_quark_to_string(error->domain) : "?") + " " +
             std::to_string(error ? error->code : 0) + ")");
  self->hold_failure(notice::load_failed(self->m_label, uri, why));
  return FALSE;
}

// Sound starting or stopping: the shell keeps a page that plays sound awake.
void ChildView::on_audio_changed(GObject*, GParamSpec*, ChildView* self) {
  self->m_host.notify_shell(notice::audio_changed(self->m_label, webkit_web_view_is_playing_audio(self->view())));
}

// The page's web process ended (a crash, the memory limit): the shell shows
// the panel's stopped state and reloads it.
void ChildView::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, ChildView* self) {
  self->m_process_alive = false;
  const ProcessEnd why = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? ProcessEnd::Crashed
                         : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? ProcessEnd::MemoryLimit
                                                                              : ProcessEnd::Other;
  self->m_host.notify_shell(notice::process_ended(self->m_label, why));
}

// A press on the page tells the shell, which brings the panel forward and
// gives it keys; the press goes on to the page. Double and triple clicks
// repeat a press already told, and the wheel comes as scroll events.
gboolean ChildView::on_button_press(GtkWidget*, GdkEventButton* event, ChildView* self) {
  if (event->type == GDK_BUTTON_PRESS && event->button >= 1 && event->button <= 3) {
    self->m_host.notify_shell(notice::pressed(self->m_label));
  }
  return FALSE;
}

// Keys reach only the page the shell gave them to: a view pressed in a panel
// the shell has not focused yet holds the toolkit's focus without them.
gboolean ChildView::on_key(GtkWidget*, GdkEventKey*, ChildView* self) { return self->m_keyboard ? FALSE : TRUE; }

void ChildView::on_destroy(GtkWidget*, ChildView* self) {
  // The host may delete `self` here: nothing touches it after.
  self->m_host.child_destroyed(*self);
}

}  // namespace zt::gtk
