/*
 * Relays the notifications of web pages to the desktop's notification service over D-Bus, and
 * brings clicks and closings back to the page. Permission requests are answered from the kept
 * rules, or held until set_permission gives an answer. A shown notification becomes a Notify call,
 * which goes out at once or waits in m_waiting for its icon. m_ids pairs the page's id with the
 * server's, m_pages keeps the engine's objects alive, and m_senders holds what is known of each
 * attached view; a view has to be attached before its notifications are relayed.
 */
#include "platform/gtk/notifications.h"

#include <algorithm>
#include <utility>

#include "core/config.h"
#include "core/output.h"
#include "core/shell_channel.h"
#include "core/shell_notices.h"
#include "platform/gtk/callback_data.h"

namespace zt::gtk {

namespace {

constexpr int kCallTimeoutMs = 5000;
// The longest a notification waits for its icon before it goes without.
constexpr guint kIconWaitMs = 1000;

// A string property of an object a page posted; anything else is "".
std::string text_property(JSCValue* object, const char* name) {
  auto value = adopt(jsc_value_object_get_property(object, name));
  // Nothing is converted: a number or an object in a posted field reads as an empty string.
  if (!value || !jsc_value_is_string(value.get())) return {};
  GCharPtr text(jsc_value_to_string(value.get()));
  return text ? text.get() : "";
}

std::string view_site(WebKitWebView* view) {
  // A view that has loaded nothing has a null address, which is looked up as an empty one.
  const char* uri = webkit_web_view_get_uri(view);
  return notification_site(uri ? uri : "");
}

// A list of security origins for the engine, freed with g_list_free_full.
GList* origins(const std::vector<std::string>& sites) {
  GList* list = nullptr;
  for (const auto& site : sites) {
    if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(site.c_str())) {
      // Prepending reverses the order, which does not matter for a set of origins. A site no
      // origin can be made for is left out, and no sites at all give null, GLib's empty list.
      list = g_list_prepend(list, origin);
    }
  }
  return list;
}

// What a reply to an asynchronous call needs: the notifier, unless the call
// was cancelled because it went away.
struct NotifyReply {
  DesktopNotifier* self;
  std::uint64_t page_id;
};
using WaitTimer = NotifyReply;

}  // namespace

DesktopNotifier::DesktopNotifier(WebKitWebContext* context, std::filesystem::path rules_file, AppHandle app)
    : m_rules_file(std::move(rules_file)), m_app(std::move(app)), m_cancel(adopt(g_cancellable_new())) {
  auto rules = read_notification_rules(m_rules_file);
  if (rules) {
    m_rules = std::move(rules.value());
  } else {
    // Only a copy of the shell's answers: it hands them over again.
    write_line("the kept notification permissions are not used: " + rules.error());
  }
  // The rules have to be read before this, since adding a context hands them to the engine at
  // once.
  add_context(context, "");
}

DesktopNotifier::~DesktopNotifier() {
  // Replies still due now end with a cancelled error, and their callback returns on it before it
  // touches this object.
  g_cancellable_cancel(m_cancel.get());
  for (const auto& engine : m_engines) g_signal_handler_disconnect(engine->context, engine->initialize_handler);
  if (m_signals && m_bus) g_dbus_connection_signal_unsubscribe(m_bus.get(), m_signals);
  if (m_bus) g_dbus_connection_close(m_bus.get(), nullptr, nullptr, nullptr);
  // The engine's objects, views and content managers can outlive this one, and their handlers
  // carry `this` as data, so each is disconnected by that pointer.
  for (auto& [id, notification] : m_pages) g_signal_handlers_disconnect_by_data(notification.get(), this);
  for (auto& [view, sender] : m_senders) {
    g_signal_handlers_disconnect_by_data(view, this);
    g_signal_handlers_disconnect_by_data(sender.content.get(), this);
  }
  // Only the timers need removing by hand: IconFetcher's destructor cancels its running fetches
  // without calling back.
  for (auto& [id, waiting] : m_waiting) {
    if (waiting.timer) g_source_remove(waiting.timer);
  }
}

void DesktopNotifier::add_context(WebKitWebContext* context, const std::string& container) {
  // Allocated on its own because the signal handler below keeps its address, which must not move
  // when m_engines grows.
  auto engine = std::make_unique<Engine>(Engine{this, context, container});
  initialize_engine(*engine);
  // Each new web process asks for the permissions known at that time.
  engine->initialize_handler =
      g_signal_connect_swapped(context, "initialize-notification-permissions", G_CALLBACK(+[](gpointer data) {
                                 const auto* e = static_cast<const Engine*>(data);
                                 e->self->initialize_engine(*e);
                               }),
                               engine.get());
  m_engines.push_back(std::move(engine));
}

Result<void> DesktopNotifier::remove_container(const std::string& container) {
  std::erase_if(m_engines, [&](const std::unique_ptr<Engine>& e) {
    if (e->container != container) return false;
    // The handler's data is the Engine about to be freed, so it has to go first.
    g_signal_handler_disconnect(e->context, e->initialize_handler);
    return true;
  });
  std::erase_if(m_held, [&](const Held& h) { return h.container == container; });
  m_rules.remove_container(container);
  return write_notification_rules(m_rules_file, m_rules);
}

void DesktopNotifier::initialize_engine(const Engine& engine) const {
  // Both lists are built anew from the rules on each call and stay owned here, so they are freed
  // once the engine has read them.
  GList* allowed = origins(m_rules.sites(engine.container, true));
  GList* blocked = origins(m_rules.sites(engine.container, false));
  webkit_web_context_initialize_notification_permissions(engine.context, allowed, blocked);
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(blocked, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

void DesktopNotifier::attach(WebKitWebView* view, const std::string& label, const std::string& container) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // The sender keeps a reference to the content manager: on_icon_named finds the sender by it, and
  // the handler on it still has to be disconnected when the view is destroyed.
  m_senders[view] =
      Sender{label,     {},    false,
             container, false, GObjectPtr<WebKitUserContentManager>(WEBKIT_USER_CONTENT_MANAGER(g_object_ref(content))),
             {}};
  // In the pages' own world, where their Notification is.
  if (webkit_user_content_manager_register_script_message_handler_with_reply(content, kNotificationIconChannel,
                                                                             nullptr)) {
    // The channel's name is the signal's detail, so messages on other channels do not reach
    // on_icon_named.
    const std::string signal = std::string("script-message-with-reply-received::") + kNotificationIconChannel;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(on_icon_named), this);
    g_autoptr(WebKitUserScript) script =
        webkit_user_script_new(notification_icon_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
  }
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "query-permission-state", G_CALLBACK(on_query), this);
  g_signal_connect(view, "show-notification", G_CALLBACK(on_show), this);
  g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroyed), this);
}

Result<void> DesktopNotifier::set_permission(const std::string& container, const std::string& site, bool allowed) {
  // Set before anything else, because the steps below read it: the engines get their lists from
  // m_rules, and the request tell_page causes is answered from it.
  m_rules.set(container, site, allowed);
  for (const auto& engine : m_engines) {
    if (engine->container == container) initialize_engine(*engine);
  }
  // Several requests of one site may be held, from one view or from more, and a single answer
  // settles them all. erase() gives the next position, so the iterator moves on by hand only for
  // those kept.
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (it->site != site || it->container != container) {
      ++it;
      continue;
    }
    if (allowed) {
      webkit_permission_request_allow(it->request.get());
    } else {
      webkit_permission_request_deny(it->request.get());
    }
    it = m_held.erase(it);
  }
  for (auto& [view, sender] : m_senders) {
    // A view between the start and the commit of a load is passed over, as its address may already
    // be the next page's; on_load_changed tells it at the commit.
    if (sender.committed && sender.container == container && view_site(view) == site) tell_page(view);
  }
  // The answer is in force; only its copy for the next start may fail.
  return write_notification_rules(m_rules_file, m_rules);
}

Result<void> DesktopNotifier::set_sender(const std::string& label, const std::string& name, bool muted) {
  for (auto& [view, sender] : m_senders) {
    if (sender.label != label) continue;
    // An empty name makes notify() fall back on the page's title. The first view with the label is
    // taken, so labels are expected to be unique.
    sender.name = name;
    sender.muted = muted;
    return {};
  }
  return make_error("Webview " + label + " not found");
}

// A web process reads the answers it was started with, and learns a later
// one only from the reply to a request of one of its pages; and WebKit says
// "denied" only to a page that has asked. So a page of an answered site asks
// from the pages' isolated world (a script run by the host counts as the
// user's gesture), the request is answered at once from the kept rules, and
// from then on, and from the first script of its next load, the page reads
// its site's answer.
void DesktopNotifier::tell_page(WebKitWebView* view) {
  // Ending in `undefined` keeps the promise from being the script's value; no callback is given,
  // so the result is not read.
  static constexpr std::string_view kAsk = "Notification.requestPermission(); undefined";
  webkit_web_view_evaluate_javascript(view, kAsk.data(), static_cast<gssize>(kAsk.size()), kPageWorld, nullptr, nullptr,
                                      nullptr, nullptr);
}

void DesktopNotifier::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  auto it = self->m_senders.find(view);
  if (it == self->m_senders.end()) return;
  // Until its commit, a load's address is not yet the shown document's.
  it->second.committed = event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED;
  // Icons named by the document before are for notifications it never showed.
  if (event == WEBKIT_LOAD_COMMITTED) it->second.icons.clear();
  // A site without an answer is not made to ask: on_permission_request would hold that request and
  // announce it to the shell, though the page never asked.
  if (event == WEBKIT_LOAD_COMMITTED && self->m_rules.answer(it->second.container, view_site(view))) tell_page(view);
}

gboolean DesktopNotifier::on_query(WebKitWebView* view, WebKitPermissionStateQuery* query, gpointer data) {
  // FALSE leaves queries for other permissions to the engine's default handling.
  if (std::string_view(webkit_permission_state_query_get_name(query)) != "notifications") return FALSE;
  auto* self = static_cast<DesktopNotifier*>(data);
  auto it = self->m_senders.find(view);
  if (it == self->m_senders.end()) return FALSE;
  GCharPtr origin(webkit_security_origin_to_string(webkit_permission_state_query_get_security_origin(query)));
  // The query's own origin is used rather than the view's address, since a frame of another site
  // may be the one asking.
  const auto answer = self->m_rules.answer(it->second.container, notification_site(origin ? origin.get() : ""));
  // The answer has three states: none kept reads as "prompt", true as "granted" and false as
  // "denied".
  webkit_permission_state_query_finish(query, !answer   ? WEBKIT_PERMISSION_STATE_PROMPT
                                              : *answer ? WEBKIT_PERMISSION_STATE_GRANTED
                                                        : WEBKIT_PERMISSION_STATE_DENIED);
  return TRUE;
}

gboolean DesktopNotifier::on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::string site = view_site(view);
  auto it = self->m_senders.find(view);
  // A page without a site has nothing an answer could be kept under, so it is refused at once
  // instead of held.
  if (site.empty() || it == self->m_senders.end()) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  const std::string& container = it->second.container;
  // Requests made by tell_page end here, since it is called for sites that already have an answer.
  if (auto answer = self->m_rules.answer(container, site)) {
    if (*answer) {
      webkit_permission_request_allow(request);
    } else {
      webkit_permission_request_deny(request);
    }
    return TRUE;
  }
  // The added reference lets the request be answered after this handler returns; TRUE tells the
  // engine that it will be. It is held before the event goes out, so an answer that follows at
  // once finds it.
  self->m_held.push_back(Held{view, container, site,
                              GObjectPtr<WebKitPermissionRequest>(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)))});
  (void)emit(self->m_app, bus_event::notification_permission_requested(it->second.label, site, container));
  return TRUE;
}

gboolean DesktopNotifier::on_show(WebKitWebView* view, WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  auto it = self->m_senders.find(view);
  if (it == self->m_senders.end()) return TRUE;
  Sender& sender = it->second;
  const char* title = webkit_notification_get_title(notification);
  // A muted sender does not even open the bus: bus() is called only when `muted` is false. The
  // event below is emitted either way and says whether the desktop was to show it.
  const bool desktop = !sender.muted && self->bus() != nullptr;
  (void)emit(self->m_app, bus_event::notification_shown(sender.label, title ? title : "", desktop));
  if (desktop) self->notify(view, notification, sender);
  // Never the engine's own notification: this one is the only one shown.
  return TRUE;
}

GDBusConnection* DesktopNotifier::bus() {
  if (m_bus_tried) return m_bus.get();
  // Set before the attempt, so a failure is final: later calls get null without another blocking
  // try or another message.
  m_bus_tried = true;
  // Without an address there is no session bus to talk to; none is started.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) {
    write_line("desktop notifications are off: there is no session bus (DBUS_SESSION_BUS_ADDRESS is not set)");
    return nullptr;
  }
  // A connection of its own, not the process's shared one: a session bus
  // that goes away then ends notifications, not the application.
  GError* raw = nullptr;
  // The message bus flag makes GIO send the Hello a bus expects before it takes other calls.
  m_bus = adopt(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  GErrorPtr error(raw);
  if (!m_bus) {
    write_line(std::string("desktop notifications are off: the session bus cannot be reached: ") +
               (error ? error->message : "unknown error"));
    return nullptr;
  }
  const std::string service(kNotificationsService), path(kNotificationsPath), interface(kNotificationsInterface);
  // The null member subscribes to every signal of the interface; on_server_signal picks out the
  // two it handles.
  m_signals = g_dbus_connection_signal_subscribe(m_bus.get(), service.c_str(), interface.c_str(), nullptr, path.c_str(),
                                                 nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_server_signal, this, nullptr);
  return m_bus.get();
}

void DesktopNotifier::notify(WebKitWebView* view, WebKitNotification* notification, Sender& sender) {
  const std::uint64_t page_id = webkit_notification_get_id(notification);
  std::uint32_t replaces = 0;
  // add() fails for an id already known, which is a notification shown again: the server's id then
  // makes the new call replace the old bubble. In the protocol, 0 asks for a new one.
  if (!m_ids.add(page_id, sender.label)) {
    replaces = m_ids.by_page(page_id)->server_id;
  } else {
    // The reference keeps the object for a later click or closing. "closed" is connected here
    // alone, so showing the same notification again does not add a second handler.
    m_pages.emplace(page_id, GObjectPtr<WebKitNotification>(WEBKIT_NOTIFICATION(g_object_ref(notification))));
    g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), this);
  }
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  // Untold, a panel is named after its page's title.
  const char* page_title = webkit_web_view_get_title(view);
  const std::string name = !sender.name.empty() ? sender.name : page_title ? page_title : "";
  NotifyCall call =
      build_notify_call(name, view_site(view), title ? title : "", body ? body : "", std::string(kIdentifier));
  call.replaces_id = replaces;

  // Shown again while it waits for its icon: the new one takes its place.
  drop_waiting(page_id);
  // The three texts are the key: the page script posts them with the icon's address before the
  // engine's notification is made. Without a match the call goes out at once.
  const auto icon = sender.icons.take(title ? title : "", body ? body : "", tag ? tag : "");
  if (!icon) return send(page_id, call, nullptr);
  Waiting& waiting = m_waiting[page_id];
  waiting.call = std::move(call);
  // The fetcher answers later on the main loop, never inside fetch(), so the id is stored before
  // the callback can run. The callback zeroes it, as a finished fetch needs no cancelling.
  waiting.fetch = m_icons.fetch(*icon, [this, page_id](GObjectPtr<GdkPixbuf> image) {
    auto it = m_waiting.find(page_id);
    if (it == m_waiting.end()) return;
    it->second.fetch = 0;
    send_waiting(page_id, image.get());
  });
  // Whichever comes first sends the call. An icon that arrives after 300 ms goes with it and the
  // timer is removed; one that would take 1400 ms is cancelled at 1000 ms and the call goes
  // without it.
  waiting.timer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kIconWaitMs,
      +[](gpointer data) -> gboolean {
        const auto& timer = peek<WaitTimer>(data);
        auto it = timer.self->m_waiting.find(timer.page_id);
        if (it != timer.self->m_waiting.end()) {
          // This source ends through its return value, so the zero keeps drop_waiting from
          // removing it as well.
          it->second.timer = 0;
          timer.self->send_waiting(timer.page_id, nullptr);
        }
        return G_SOURCE_REMOVE;
      },
      box(WaitTimer{this, page_id}), release<WaitTimer>);
}

void DesktopNotifier::send_waiting(std::uint64_t page_id, GdkPixbuf* icon) {
  auto it = m_waiting.find(page_id);
  if (it == m_waiting.end()) return;
  // Moved out first, because drop_waiting erases the entry that holds it. That also stops the
  // other party, timer or fetch, so the call cannot be sent twice.
  const NotifyCall call = std::move(it->second.call);
  drop_waiting(page_id);
  send(page_id, call, icon);
}

void DesktopNotifier::drop_waiting(std::uint64_t page_id) {
  auto it = m_waiting.find(page_id);
  if (it == m_waiting.end()) return;
  // A zero in either field means that it has already run or was never started.
  if (it->second.timer) g_source_remove(it->second.timer);
  if (it->second.fetch) m_icons.cancel(it->second.fetch);
  m_waiting.erase(it);
}

void DesktopNotifier::send(std::uint64_t page_id, const NotifyCall& call, GdkPixbuf* icon) {
  // Does nothing once the page's entry is gone from m_ids, as a reply could no longer be matched
  // to a notification.
  if (!m_bus || !m_ids.by_page(page_id)) return;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const auto& a : call.actions) g_variant_builder_add(&actions, "s", a.c_str());
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (!call.desktop_entry.empty()) {
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(call.desktop_entry.c_str()));
  }
  // The hint's value is floating, and the builder takes it over, so it is not released here.
  if (icon) g_variant_builder_add(&hints, "{sv}", "image-data", image_data_hint(icon));
  // g_variant_new empties both builders into the tuple, and the call below takes the floating
  // tuple, so none of them is freed by hand, even if the call fails.
  GVariant* args = g_variant_new("(susssasa{sv}i)", call.app_name.c_str(), call.replaces_id, call.app_icon.c_str(),
                                 call.summary.c_str(), call.body.c_str(), &actions, &hints, call.expire_timeout);
  const std::string service(kNotificationsService), path(kNotificationsPath), interface(kNotificationsInterface);
  g_dbus_connection_call(
      m_bus.get(), service.c_str(), path.c_str(), interface.c_str(), "Notify", args, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, m_cancel.get(),
      [](GObject* source, GAsyncResult* res, gpointer data) {
        // Takes the boxed data back, so it is freed on every way out of this callback.
        auto reply = unbox<NotifyReply>(data);
        GError* raw = nullptr;
        g_autoptr(GVariant) out = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &raw);
        GErrorPtr error(raw);
        // Has to come before any use of `self`: a cancelled call means the notifier is being
        // destroyed or is already gone.
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        DesktopNotifier* self = reply->self;
        if (!out) {
          // Without a service every notification would fail alike, so the message is written once
          // per notifier.
          if (!self->m_told_no_service) {
            self->m_told_no_service = true;
            write_line(std::string("a page's notification was not shown: no notification service answered: ") +
                       (error ? error->message : "unknown error"));
          }
          return;
        }
        guint32 server_id = 0;
        g_variant_get(out, "(u)", &server_id);
        // The page withdrew it before the server answered: withdraw it there too.
        if (!self->m_ids.set_server_id(reply->page_id, server_id)) self->close_on_server(server_id);
      },
      box(NotifyReply{this, page_id}));
}

void DesktopNotifier::close_on_server(std::uint32_t server_id) {
  // The protocol never gives out 0, so it stands for a notification the server has not answered
  // for yet. The reply to its Notify call then finds no entry in m_ids and closes it with the real
  // id.
  if (!m_bus || server_id == 0) return;
  const std::string service(kNotificationsService), path(kNotificationsPath), interface(kNotificationsInterface);
  // Neither a callback nor m_cancel is passed: no answer is awaited, and the notifier's
  // destruction does not cancel the request.
  g_dbus_connection_call(m_bus.get(), service.c_str(), path.c_str(), interface.c_str(), "CloseNotification",
                         g_variant_new("(u)", server_id), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr,
                         nullptr, nullptr);
}

void DesktopNotifier::forget_page(std::uint64_t page_id) {
  drop_waiting(page_id);
  auto it = m_pages.find(page_id);
  if (it == m_pages.end()) return;
  // The reference moves out of the map so that the object outlives the erase and can still be
  // disconnected. m_ids is not touched here; the callers remove their entries themselves.
  GObjectPtr<WebKitNotification> notification = std::move(it->second);
  m_pages.erase(it);
  g_signal_handlers_disconnect_by_data(notification.get(), this);
}

void DesktopNotifier::on_page_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::uint64_t page_id = webkit_notification_get_id(notification);
  // With the entry gone first, the NotificationClosed signal the server sends in return finds
  // nothing in closed_by_server and ends there.
  if (auto entry = self->m_ids.remove_page(page_id)) self->close_on_server(entry->server_id);
  self->forget_page(page_id);
}

void DesktopNotifier::on_view_destroyed(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  auto* view = WEBKIT_WEB_VIEW(widget);
  auto it = self->m_senders.find(view);
  if (it == self->m_senders.end()) return;
  // remove_label hands back the entries it took out, so the loop does not walk a table that is
  // changing. What the view still had on the desktop is withdrawn with it.
  for (const auto& entry : self->m_ids.remove_label(it->second.label)) {
    self->close_on_server(entry.server_id);
    self->forget_page(entry.page_id);
  }
  std::erase_if(self->m_held, [view](const Held& h) { return h.view == view; });
  // Done while the sender still holds the manager; erasing the sender drops that reference.
  g_signal_handlers_disconnect_by_data(it->second.content.get(), self);
  self->m_senders.erase(it);
}

gboolean DesktopNotifier::on_icon_named(WebKitUserContentManager* content, JSCValue* value,
                                        WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  auto answer = adopt(jsc_value_new_null(jsc_value_get_context(value)));
  // Answered before the message is looked at, so the sender's promise settles even when the
  // message is then ignored.
  webkit_script_message_reply_return_value(reply, answer.get());
  auto it = std::find_if(self->m_senders.begin(), self->m_senders.end(),
                         [content](const auto& s) { return s.second.content.get() == content; });
  // Posted by the page's own script, perhaps: only the shape the host's
  // script posts is kept, and only an icon address that is taken.
  if (it == self->m_senders.end() || !jsc_value_is_object(value)) return TRUE;
  (void)it->second.icons.add({text_property(value, "title"), text_property(value, "body"), text_property(value, "tag"),
                              text_property(value, "icon")});
  return TRUE;
}

void DesktopNotifier::on_server_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                       GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifier*>(data);
  const std::string_view name(signal);
  // The type is checked first because g_variant_get requires a value that matches its format. `&s`
  // borrows the text from `parameters`, so `action` is not freed and must not be kept.
  if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (std::string_view(action) == kDefaultAction) self->clicked(id);
  } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0, reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    self->closed_by_server(id);
  }
}

void DesktopNotifier::clicked(std::uint32_t server_id) {
  auto entry = m_ids.by_server(server_id);
  // An id not in m_ids, such as that of another program's notification or one already withdrawn,
  // is ignored.
  if (!entry) return;
  auto page = m_pages.find(entry->page_id);
  if (page == m_pages.end()) return;
  for (auto& [view, sender] : m_senders) {
    if (sender.label != entry->label) continue;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // A widget outside any window is its own toplevel, hence the check before presenting it.
    if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
    break;
  }
  (void)emit(m_app, bus_event::notification_clicked(entry->label));
  webkit_notification_clicked(page->second.get());
}

void DesktopNotifier::closed_by_server(std::uint32_t server_id) {
  auto entry = m_ids.by_server(server_id);
  if (!entry) return;
  // Removed here and disconnected by forget_page below, before the engine is told. Otherwise the
  // "closed" signal would run on_page_closed, which would ask the server to close what it has just
  // closed.
  m_ids.remove_page(entry->page_id);
  auto page = m_pages.find(entry->page_id);
  if (page == m_pages.end()) return;
  // Keeps the object alive through its own "closed" signal.
  GObjectPtr<WebKitNotification> notification(WEBKIT_NOTIFICATION(g_object_ref(page->second.get())));
  forget_page(entry->page_id);
  webkit_notification_close(notification.get());
}

}  // namespace zt::gtk
