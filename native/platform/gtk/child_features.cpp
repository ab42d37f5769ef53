#include "platform/gtk/child_features.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clip_region.h"
#include "core/config.h"
#include "core/download_names.h"
#include "core/hook_payloads.h"
#include "core/shell_channel.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

namespace {

// The world in which the host's scripts run inside pages (see evaluate_script
// in the window layer) and the name of the channel registered for it.
constexpr const char* kPageWorld = "zentile";
constexpr const char* kPageChannel = "zentile";

constexpr const char* kStateKey = "zt-child-state";
constexpr const char* kChannelKey = "zt-page-channel";
constexpr const char* kDownloadReportKey = "zt-download-report";

// One installation of the hooks: who to tell, and the label given then.
struct HookSet {
  AppHandle app;
  std::string label;
};

struct ChildState {
  std::optional<RegionPtr> region;  // none: unclipped
  // The request the region was built from, and the view size it was cut to,
  // so that a resize can rebuild it.
  std::optional<ClipRequest> request;
  ViewBounds bounds;
  bool interactive = true;
  std::vector<HookSet> hooks;
  // Downloads are reported from the view's creation, hooked or not: a popup
  // that turns out to be a download starts before any hook could be asked for.
  std::optional<AppHandle> app;
  std::string label;
  bool hook_signals = false;  // the view's hook dispatchers are connected
  std::string last_uri;       // the address last seen by the address hooks
  // A page of its own was committed: a view whose first load turned into a
  // download (a popup to a file, redirected or not) shows nothing.
  bool shown_document = false;
};

ChildState* state_of(WebKitWebView* view) {
  return static_cast<ChildState*>(g_object_get_data(G_OBJECT(view), kStateKey));
}

// Addresses that the hooks report: valid text, neither empty nor about:blank,
// and never one of the application's own pages (which no page may open).
bool reportable(const char* uri) {
  if (!uri || !*uri || !g_utf8_validate(uri, -1, nullptr)) return false;
  return std::string_view(uri) != "about:blank" && !is_app_scheme_address(uri);
}

// --- Clip --------------------------------------------------------------------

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

void update_input_shape(WebKitWebView* view, const ChildState& state) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (!state.interactive) {
    RegionPtr empty(cairo_region_create());
    gtk_widget_input_shape_combine_region(widget, empty.get());
  } else if (state.region) {
    RegionPtr shape = to_widget_units(state.region->get(), gtk_widget_get_scale_factor(widget));
    gtk_widget_input_shape_combine_region(widget, shape.get());
  } else {
    gtk_widget_input_shape_combine_region(widget, nullptr);
  }
}

// A window shape does not clip what a WebKitWebView draws, and a clip set on
// the cairo context before its own draw is ignored. So the view paints into
// a group, and only the region of that group reaches the screen.
gboolean draw_clipped(GtkWidget* widget, cairo_t* cr, gpointer) {
  ChildState* state = state_of(WEBKIT_WEB_VIEW(widget));
  if (!state || !state->region) return FALSE;  // the class draws as usual
  cairo_push_group(cr);
  GTK_WIDGET_GET_CLASS(widget)->draw(widget, cr);
  OwnedPtr<cairo_pattern_t, cairo_pattern_destroy> pattern(cairo_pop_group(cr));
  cairo_save(cr);
  const int scale = gtk_widget_get_scale_factor(widget);
  if (scale > 1) cairo_scale(cr, 1.0 / scale, 1.0 / scale);  // the region is in device pixels
  gdk_cairo_region(cr, state->region->get());
  cairo_restore(cr);  // the path keeps its device coordinates
  cairo_clip(cr);
  cairo_set_source(cr, pattern.get());
  cairo_paint(cr);
  return TRUE;
}

// --- The pages' channel --------------------------------------------------------

// The host's scripts inside a page (the crop selection) reach exactly one
// command, emitcrop, through this channel; it exists only in their isolated
// world, so the page's own scripts never see it. The message is decoded by
// the same channel code as the shell's, with that one command allowed.
class PageOps final : public HostOps {
 public:
  explicit PageOps(AppHandle app) : m_app(std::move(app)) {}
  bool has_webview(const std::string&) override { return false; }
  Result<void> evaluate_script(const std::string&, const std::string&) override { return refused(); }
  Result<void> set_clip(const std::string&, ClipRequest) override { return refused(); }
  Result<void> raise(const std::string&) override { return refused(); }
  Result<void> set_interactive(const std::string&, bool) override { return refused(); }
  Result<void> install_hooks(const std::string&) override { return refused(); }
  Result<void> navigate_history(const std::string&, bool) override { return refused(); }
  Result<void> set_zoom(const std::string&, double) override { return refused(); }
  Result<void> open_url(const std::string&) override { return refused(); }
  Result<void> show_in_folder(const std::string&) override { return refused(); }
  Result<void> set_notification_permission(const std::string&, bool) override { return refused(); }
  Result<void> set_webview_notifications(const std::string&, const std::string&, bool) override { return refused(); }
  Result<void> emit(const std::string& event, const std::string& payload) override {
    return m_app.emit(event, payload);
  }

 private:
  static Result<void> refused() { return make_error("not available to pages"); }
  AppHandle m_app;
};

void handle_page_message(JSCValue* value, WebKitScriptMessageReply* reply, PageOps& ops) {
  std::string text;
  if (jsc_value_is_string(value)) {
    GCharPtr s(jsc_value_to_string(value));
    if (s) text = s.get();
  } else if (jsc_value_is_object(value)) {
    GCharPtr s(jsc_value_to_json(value, 0));
    if (s) text = s.get();
  }
  auto result = zt::handle_page_message(text, ops);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  auto answer = adopt(jsc_value_new_null(jsc_value_get_context(value)));
  webkit_script_message_reply_return_value(reply, answer.get());
}

void ensure_page_channel(WebKitUserContentManager* ucm, const AppHandle& app) {
  if (g_object_get_data(G_OBJECT(ucm), kChannelKey)) return;
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(ucm, kPageChannel, kPageWorld)) return;
  gpointer owned = box(PageOps(app));
  g_object_set_data_full(G_OBJECT(ucm), kChannelKey, owned, release<PageOps>);
  g_signal_connect(ucm, "script-message-with-reply-received::zentile",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     handle_page_message(value, reply, peek<PageOps>(data));
                     return TRUE;
                   }),
                   owned);
}

// --- Popup and address hooks -------------------------------------------------------

// Each hook set hears of the popup under the label it was installed with.
void report_popup(const std::vector<HookSet>& hooks, const std::string& address, bool user_gesture) {
  for (const auto& h : hooks)
    (void)h.app.emit("crear-minipantalla-popup", popup_payload(address, h.label, user_gesture));
}

// New windows come two ways: a target=_blank link asks through the
// NEW_WINDOW_ACTION policy decision, window.open() through "create". Neither
// opens anything while the view is hooked.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  ChildState* state = state_of(view);
  if (!state || state->hooks.empty()) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = reportable(uri) ? uri : "";
  const bool gesture = webkit_navigation_action_is_user_gesture(action);
  webkit_policy_decision_ignore(decision);
  if (!address.empty()) report_popup(state->hooks, address, gesture);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  ChildState* state = state_of(view);
  if (!state || state->hooks.empty()) return nullptr;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (reportable(uri)) report_popup(state->hooks, uri, webkit_navigation_action_is_user_gesture(action));
  return nullptr;  // no window: the page's window.open() yields null
}

// notify::uri fires for new documents, fragments and the history API alike,
// and also without a change: a navigation that turns into a download puts
// the same address back. Only changes are reported.
void on_uri_changed(GObject* object, GParamSpec*, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(object);
  ChildState* state = state_of(view);
  if (!state) return;
  const char* uri = webkit_web_view_get_uri(view);
  std::string current = uri ? uri : "";
  if (current == state->last_uri) return;
  state->last_uri = current;
  if (!reportable(uri)) return;
  for (const auto& h : state->hooks) (void)h.app.emit("webview-url-changed", h.label + ";" + uri);
}

// --- Downloads -----------------------------------------------------------------------

// Who to tell about a download, from the view it started in, kept with the download.
struct DownloadReport {
  AppHandle app;
  std::string label;
  bool had_document = false;
};

// One download state hook: the path read when the download started.
struct DownloadWatch {
  AppHandle app;
  std::string path;
  bool failed = false;
};

// Destinations handed out and not yet finished, so that two downloads of the
// same name at once get different files.
std::set<std::string>& reserved_destinations() {
  static std::set<std::string> paths;
  return paths;
}

std::string download_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  GCharPtr folder(special ? g_strdup(special) : g_build_filename(g_get_home_dir(), "Downloads", nullptr));
  g_mkdir_with_parents(folder.get(), 0755);
  return folder.get();
}

// WebKitGTK writes a download into its destination's name followed by
// ".wkdownload" and renames it when done, so the name leaves room for that
// suffix within the file system's bound.
constexpr std::size_t kEngineTemporarySuffixBytes = std::string_view(".wkdownload").size();

// The suggested name, then "name (1).ext", "name (2).ext" ... the first
// that is free, each short enough for the file system.
std::string unique_destination(const std::string& folder, const char* suggested) {
  for (int n = 0;; ++n) {
    const std::string file =
        download_file_name(suggested ? suggested : "", n, kMaxFileNameBytes - kEngineTemporarySuffixBytes);
    GCharPtr path(g_build_filename(folder.c_str(), file.c_str(), nullptr));
    if (!reserved_destinations().contains(path.get()) && !g_file_test(path.get(), G_FILE_TEST_EXISTS)) {
      return path.get();
    }
  }
}

void watch_download(WebKitDownload* download, DownloadWatch watch) {
  // The watch lives as long as the download (freed with the last handler).
  using SharedWatch = std::shared_ptr<DownloadWatch>;
  auto shared = std::make_shared<DownloadWatch>(std::move(watch));
  g_signal_connect_data(download, "failed", G_CALLBACK(+[](WebKitDownload*, GError*, gpointer data) {
                          auto& w = *peek<SharedWatch>(data);
                          w.failed = true;
                          (void)w.app.emit("descarga-estado", download_state_payload(w.path, "interrumpida"));
                        }),
                        box(shared), release_closure<SharedWatch>, G_CONNECT_DEFAULT);
  // A failed download finishes too; only a clean finish is completed.
  g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                          auto& w = *peek<SharedWatch>(data);
                          if (!w.failed)
                            (void)w.app.emit("descarga-estado", download_state_payload(w.path, "completada"));
                        }),
                        box(std::move(shared)), release_closure<SharedWatch>, G_CONNECT_DEFAULT);
}

// WebKitGTK's own choice, when nobody decides, is the suggested name in the
// download folder (or the home folder when none is configured), and the
// download fails when that file exists. Downloads here behave like those of
// a desktop browser instead: the download folder (~/Downloads by default)
// and a free name. This is also the moment the file path is known, so the
// download hooks report the start here.
gboolean on_decide_destination(WebKitDownload* download, const char* suggested, gpointer) {
  std::string path = unique_destination(download_folder(), suggested);
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return FALSE;  // leave it to WebKit
  webkit_download_set_destination(download, uri.get());
  reserved_destinations().insert(path);
  g_signal_connect_data(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer data) {
                          reserved_destinations().erase(peek<std::string>(data));
                        }),
                        box(path), release_closure<std::string>, G_CONNECT_DEFAULT);

  auto* report = static_cast<DownloadReport*>(g_object_get_data(G_OBJECT(download), kDownloadReportKey));
  if (!report) return TRUE;
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
  (void)report->app.emit("descarga-iniciada",
                         download_started_payload(path, address && g_utf8_validate(address, -1, nullptr) ? address : "",
                                                  report->label, report->had_document));
  watch_download(download, DownloadWatch{report->app, path, false});
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
  WebKitWebView* view = webkit_download_get_web_view(download);
  ChildState* state = view ? state_of(view) : nullptr;
  if (!state || !state->app) return;
  g_object_set_data_full(G_OBJECT(download), kDownloadReportKey,
                         box(DownloadReport{*state->app, state->label, state->shown_document}),
                         release<DownloadReport>);
}

}  // namespace

void attach_child_features(WebKitWebView* view, const std::string& label, const AppHandle& app) {
  ChildState state;
  state.app = app;
  state.label = label;
  g_object_set_data_full(G_OBJECT(view), kStateKey, box(std::move(state)), release<ChildState>);
  g_signal_connect(view, "draw", G_CALLBACK(draw_clipped), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     ChildState* s = state_of(v);
                     if (s && event == WEBKIT_LOAD_COMMITTED && reportable(webkit_web_view_get_uri(v))) {
                       s->shown_document = true;
                     }
                   }),
                   nullptr);
  ensure_page_channel(webkit_web_view_get_user_content_manager(view), app);
}

namespace {

void set_region(WebKitWebView* view, ChildState* state, std::optional<RegionPtr> region);

}  // namespace

void apply_clip(WebKitWebView* view, const ClipRequest& clip, ViewBounds bounds) {
  ChildState* state = state_of(view);
  if (!state) return;
  state->request = clip;
  state->bounds = bounds;
  set_region(view, state, build_clip_region(clip, bounds));
}

void update_clip_bounds(WebKitWebView* view, ViewBounds bounds) {
  ChildState* state = state_of(view);
  if (!state || !state->request) return;
  if (state->bounds.width == bounds.width && state->bounds.height == bounds.height) return;
  state->bounds = bounds;
  set_region(view, state, build_clip_region(*state->request, bounds));
}

namespace {

void set_region(WebKitWebView* view, ChildState* state, std::optional<RegionPtr> region) {
  // The shell re-sends the same clip many times a second (every placement,
  // visibility pass and mask refresh). An unchanged region leaves what is
  // drawn and where clicks go as they are: skip the input shape and the
  // redraw of the whole view.
  bool same = region.has_value() == state->region.has_value() &&
              (!region || cairo_region_equal(region->get(), state->region->get()));
  if (same) return;
  state->region = std::move(region);
  update_input_shape(view, *state);
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

}  // namespace

void apply_interactive(WebKitWebView* view, bool interactive) {
  ChildState* state = state_of(view);
  if (!state) return;
  state->interactive = interactive;
  update_input_shape(view, *state);
  GtkWidget* widget = GTK_WIDGET(view);
  gtk_widget_set_can_focus(widget, interactive);
  if (!interactive) {
    // Keyboard input goes with the mouse: move the focus back to the shell.
    GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
    if (GTK_IS_WINDOW(toplevel) && gtk_window_get_focus(GTK_WINDOW(toplevel)) == widget) {
      gtk_window_set_focus(GTK_WINDOW(toplevel), nullptr);
    }
  }
}

void install_hooks(WebKitWebView* view, const std::string& label, const AppHandle& app) {
  ChildState* state = state_of(view);
  if (!state) return;
  state->hooks.push_back(HookSet{app, label});
  // One dispatcher per signal serves every hook set: a policy handler that
  // takes the decision stops the signal, so a second handler would never run.
  if (state->hook_signals) return;
  state->hook_signals = true;
  const char* uri = webkit_web_view_get_uri(view);
  state->last_uri = uri ? uri : "";
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "notify::uri", G_CALLBACK(on_uri_changed), nullptr);
}

void attach_download_dispatch(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace zt::gtk
