// One child web view: its widget, its place, its clip and input, its hooks,
// what it lends to views of its site, and the signal handlers that report
// what happens in it. Everything about a view lives here; it goes with it.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "core/clip_region.h"
#include "core/event_bus.h"
#include "core/host_ops.h"
#include "core/shell_notices.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/signal_connection.h"
#include "platform/window_layer.h"

namespace zt::gtk {

class ChildView;

// What a child view tells the layer that holds it.
class ChildViewHost {
 public:
  virtual ~ChildViewHost() = default;
  // Something for the shell (title, commit, process end, sound).
  virtual void notify_shell(ShellNotice notice) = 0;
  // The widget is being destroyed from outside (its window goes): the host
  // drops the view, which may be deleted during the call.
  virtual void child_destroyed(ChildView& child) = 0;
};

// Who to tell about a download that started in a view.
struct DownloadOrigin {
  AppHandle app;
  std::string label;
  // The view had shown a page of its own: a view whose first load turned
  // into a download (a popup to a file, redirected or not) shows nothing.
  bool had_document = false;
};

class ChildView {
 public:
  // Takes `view` (just made, floating) with the label and place given;
  // `site` is the site it was made for (platform/gtk/site.h), `container`
  // the container whose browsing data it has ("": the default). Downloads are
  // reported through `app` from now on, hooked or not: a popup that turns
  // out to be a download starts before any hook could be asked for.
  ChildView(ChildViewHost& host, WebKitWebView* view, std::string label, Rect rect, std::string site,
            std::string container, AppHandle app);
  // Disconnects its handlers and destroys the widget.
  ~ChildView();
  ChildView(const ChildView&) = delete;
  ChildView& operator=(const ChildView&) = delete;

  const std::string& label() const { return m_label; }
  WebKitWebView* view() const { return m_view.get(); }
  GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }
  const Rect& rect() const { return m_rect; }
  const std::string& container() const { return m_container; }

  // Loads `url`, or gives the view the history of a session state (base64)
  // and goes to its current page; a state that cannot be restored is logged
  // and the address loads.
  void load(const std::string& url, const std::string& session_state);
  // Loads the page again; a view whose web process ended gets a new one.
  void reload();
  // Its history with each page's scroll position and form contents, base64.
  std::string session_state() const;
  // Whether a new view of `site` in `container` may join this one's web
  // process: it is in that container, still on the site it was made for,
  // and its process is alive.
  bool lends_process_to(const std::string& container, const std::string& site) const;

  void set_position(int x, int y);
  void set_size(int width, int height);
  // Replaces the clip with the request (or removes it when disabled). The
  // region limits both what the view shows and where it takes the mouse.
  void set_clip(const ClipRequest& clip);
  // Switches mouse input on or off (it stays within the clip), and whether
  // keys reach the page: a view without keys may still be clicked, and the
  // press gives it the toolkit's focus, but its key events stop here.
  // Answers whether the view had the keyboard focus and gave it up.
  bool set_interactive(bool pointer, bool keyboard);
  // One more independent set of popup and address hooks, reported under
  // `label` through `app`.
  void install_hooks(std::string label, AppHandle app);
  DownloadOrigin download_origin() const { return {m_app, m_label, m_shown_document}; }

 private:
  // One installation of the hooks: who to tell, and the label given then.
  struct HookSet {
    AppHandle app;
    std::string label;
  };

  // The size the view is given (it may not be allocated yet), in device pixels.
  ViewBounds device_bounds() const;
  void set_region(std::optional<RegionPtr> region);
  void update_input_shape();
  void report_popup(const std::string& address, bool user_gesture, bool new_tab = false) const;
  void hold_failure(ShellNotice failure);
  void tell_failure();

  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, ChildView* self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   ChildView* self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, ChildView* self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, ChildView* self);
  static void on_uri_changed(GObject*, GParamSpec*, ChildView* self);
  static void on_title_changed(GObject*, GParamSpec*, ChildView* self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, const char* failing_uri, GError* error,
                                 ChildView* self);
  static gboolean on_load_failed_with_tls_errors(WebKitWebView*, const char* failing_uri, GTlsCertificate*,
                                                 GTlsCertificateFlags, ChildView* self);
  static void on_audio_changed(GObject*, GParamSpec*, ChildView* self);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, ChildView* self);
  static void on_destroy(GtkWidget*, ChildView* self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, ChildView* self);
  static gboolean on_key(GtkWidget*, GdkEventKey*, ChildView* self);

  ChildViewHost& m_host;
  GObjectPtr<WebKitWebView> m_view;  // a reference of its own; the overlay holds another
  std::string m_label;
  Rect m_rect;
  AppHandle m_app;

  // The site the view was made for. Only a view still on that site, whose
  // web process is alive, lends its process to a new view of the site.
  std::string m_site;
  std::string m_container;
  bool m_left_site = false;     // a page of another site committed in it since
  bool m_process_alive = true;  // false from its process's end to its next commit
  std::string m_committed_uri;  // the address of its last committed load
  bool m_shown_document = false;
  std::string m_tls_failed_uri;  // the address whose certificate was refused, until its load fails
  // A failed load is told once the engine's error page that follows it has
  // loaded: a navigation the shell starts about it (the plain address after
  // a failed secure one) would be cancelled by the error page's commit if it
  // came first. The error page's own commit is told after the failure.
  std::optional<ShellNotice> m_failure;
  bool m_error_page_committed = false;
  guint m_failure_timer = 0;  // tells the failure anyway when no error page comes

  std::optional<RegionPtr> m_region;  // none: unclipped
  // The request the region was built from, and the view size it was cut
  // to, so that a resize can rebuild it.
  std::optional<ClipRequest> m_clip;
  ViewBounds m_clip_bounds;
  bool m_interactive = true;
  bool m_keyboard = true;

  std::vector<HookSet> m_hooks;
  std::string m_last_uri;  // the address last seen by the address hooks

  // Declared last: they go first, while the view is still held.
  std::vector<SignalConnection> m_signals;
};

}  // namespace zt::gtk
