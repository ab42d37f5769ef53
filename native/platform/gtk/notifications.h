// Pages' notifications on the desktop: permission requests are held until
// the shell answers for the page's site, shown notifications go to the
// freedesktop notification service on the session bus (called directly over
// D-Bus, so each desktop notification maps to its page notification by the
// server's id, with no registered application id needed), and clicks and
// closes travel both ways. The icon a page gives comes by a way of its own
// (platform/gtk/notification_icon.h) and goes with the Notify call.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop_notifications.h"
#include "core/event_bus.h"
#include "core/result.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/notification_icon.h"

namespace zt::gtk {

class DesktopNotifier {
 public:
  // `rules_file`: the shell's answers kept for the next start, handed to
  // the engine before any web process starts. `context`: the default
  // container's engine.
  DesktopNotifier(WebKitWebContext* context, std::filesystem::path rules_file, AppHandle app);
  ~DesktopNotifier();
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // The engine of a container ("": the default one, given at construction),
  // which is given that container's answers; it must outlive this object or
  // the container's removal.
  void add_context(WebKitWebContext* context, const std::string& container);
  // The container's engine goes, and its answers are forgotten (also in the
  // file kept for the next start).
  Result<void> remove_container(const std::string& container);
  // Takes over a child view's permission requests and notifications. The
  // view's content manager is its own: the script that names icons and its
  // channel are added to it.
  void attach(WebKitWebView* view, const std::string& label, const std::string& container);
  // The shell's answer for a site in a container: kept, written for the next
  // start and given to that container's requests of the site still waiting.
  Result<void> set_permission(const std::string& container, const std::string& site, bool allowed);
  Result<void> set_sender(const std::string& label, const std::string& name, bool muted);

 private:
  struct Sender {
    std::string label;
    std::string name;
    bool muted = false;
    std::string container;
    // The view's address is its shown document's (no load between start and commit).
    bool committed = false;
    GObjectPtr<WebKitUserContentManager> content;
    PendingIcons icons;
  };
  // A notification with an icon, sent once the icon is there or it has
  // waited long enough.
  struct Waiting {
    NotifyCall call;
    guint timer = 0;
    std::uint64_t fetch = 0;
  };
  struct Held {
    WebKitWebView* view;
    std::string container;
    std::string site;
    GObjectPtr<WebKitPermissionRequest> request;
  };
  // One container's engine, which asks for its answers at each new web process.
  struct Engine {
    DesktopNotifier* self;
    WebKitWebContext* context;
    std::string container;
    gulong initialize_handler = 0;
  };

  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer self);
  // navigator.permissions.query for notifications: the kept answer of the asking origin.
  static gboolean on_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_show(WebKitWebView* view, WebKitNotification* notification, gpointer self);
  static void on_page_closed(WebKitNotification* notification, gpointer self);
  static void on_view_destroyed(GtkWidget* widget, gpointer self);
  // A page names the icon of the notification it is about to make.
  static gboolean on_icon_named(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer self);
  static void on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                               GVariant* parameters, gpointer self);

  void initialize_engine(const Engine& engine) const;
  // The page shown in `view` learns its site's kept answer.
  static void tell_page(WebKitWebView* view);
  // The session bus, connected at the first notification; null (and said
  // once in the log) when there is none.
  GDBusConnection* bus();
  void notify(WebKitWebView* view, WebKitNotification* notification, Sender& sender);
  // Sends a notification, with its icon unless that is null, unless the page
  // withdrew it meanwhile.
  void send(std::uint64_t page_id, const NotifyCall& call, GdkPixbuf* icon);
  // A waiting notification goes out with what there is of its icon.
  void send_waiting(std::uint64_t page_id, GdkPixbuf* icon);
  void drop_waiting(std::uint64_t page_id);
  void close_on_server(std::uint32_t server_id);
  void forget_page(std::uint64_t page_id);
  void clicked(std::uint32_t server_id);
  void closed_by_server(std::uint32_t server_id);

  std::vector<std::unique_ptr<Engine>> m_engines;
  std::filesystem::path m_rules_file;
  AppHandle m_app;
  NotificationRules m_rules;
  std::map<WebKitWebView*, Sender> m_senders;
  std::vector<Held> m_held;
  NotificationIds m_ids;
  std::map<std::uint64_t, GObjectPtr<WebKitNotification>> m_pages;
  IconFetcher m_icons;
  std::map<std::uint64_t, Waiting> m_waiting;
  GObjectPtr<GCancellable> m_cancel;
  GObjectPtr<GDBusConnection> m_bus;
  bool m_bus_tried = false;
  bool m_told_no_service = false;
  guint m_signals = 0;
};

}  // namespace zt::gtk
