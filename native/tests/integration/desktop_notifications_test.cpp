// Pages' notifications on the real layer, under a private session bus that
// the test starts, with a notification server of the test's own on it: the
// permission prompt, the Notify call, clicks and closes both ways, mute,
// the icon a page gives, and a bus that is not there.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

// A dbus-daemon of the test's own, ended with the test.
class PrivateBus {
 public:
  PrivateBus() {
    const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr};
    int out = -1;
    GError* raw = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &m_pid, nullptr, &out, nullptr, &raw)) {
      ADD_FAILURE() << "dbus-daemon cannot be started: " << (raw ? raw->message : "?");
      if (raw) g_error_free(raw);
      return;
    }
    // The address is its first line; a daemon that says nothing in 10 s is a failure.
    std::string line;
    pollfd p{out, POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char buf[256];
      ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out);
    m_address = line.substr(0, line.find('\n'));
    if (m_address.empty()) ADD_FAILURE() << "dbus-daemon printed no address";
  }
  ~PrivateBus() {
    // The process's shared connection to the session bus, once something
    // opened it (the proxy resolver an icon fetch asks reads its settings
    // over it), would end the process when the bus goes.
    if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      g_dbus_connection_set_exit_on_close(shared, FALSE);
      g_object_unref(shared);
    }
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
      g_spawn_close_pid(m_pid);
    }
  }
  const std::string& address() const { return m_address; }

 private:
  GPid m_pid = 0;
  std::string m_address;
};

constexpr const char* kServerXml = R"xml(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)xml";

// The notification service as a desktop runs it, on its own connection to
// the private bus: it records every call and emits signals when told.
class FakeNotificationServer {
 public:
  struct Shown {
    std::uint32_t id;
    std::string app_name, summary, body;
    std::vector<std::string> actions;
    std::string desktop_entry;
    // The "image-data" hint: its size, and whether its pixels are all there
    // in the layout it says (8-bit RGB or RGBA rows of `rowstride` bytes).
    bool image = false;
    int image_width = 0, image_height = 0;
    bool image_whole = false;
  };
  std::vector<Shown> shown;
  std::vector<std::uint32_t> closed;

  explicit FakeNotificationServer(const std::string& address) {
    GError* raw = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &raw);
    if (!m_connection) {
      ADD_FAILURE() << "the fake server cannot connect: " << (raw ? raw->message : "?");
      if (raw) g_error_free(raw);
      return;
    }
    m_info = g_dbus_node_info_new_for_xml(kServerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::on_call, nullptr, nullptr, {}};
    m_object = g_dbus_connection_register_object(m_connection, "/org/freedesktop/Notifications", m_info->interfaces[0],
                                                 &vtable, this, nullptr, nullptr);
    m_owner = g_bus_own_name_on_connection(
        m_connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeNotificationServer*>(self)->m_named = true;
        },
        nullptr, this, nullptr);
    if (!wait_until([&] { return m_named; }, 10000)) ADD_FAILURE() << "the fake server never got its name";
  }
  ~FakeNotificationServer() {
    if (m_owner) g_bus_unown_name(m_owner);
    if (m_object) g_dbus_connection_unregister_object(m_connection, m_object);
    if (m_info) g_dbus_node_info_unref(m_info);
    if (m_connection) {
      g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
      g_object_unref(m_connection);
    }
  }

  void emit(const char* signal, GVariant* args) {
    g_dbus_connection_emit_signal(m_connection, nullptr, "/org/freedesktop/Notifications",
                                  "org.freedesktop.Notifications", signal, args, nullptr);
    g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<FakeNotificationServer*>(data);
    const std::string name(method);
    if (name == "Notify") {
      const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      gint32 timeout = 0;
      GVariantIter* actions = nullptr;
      GVariant* hints = nullptr;
      g_variant_get(params, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints,
                    &timeout);
      Shown s{++self->m_next, app, summary, body, {}, {}};
      const char* a = nullptr;
      while (g_variant_iter_next(actions, "&s", &a)) s.actions.emplace_back(a);
      g_variant_iter_free(actions);
      const char* entry = nullptr;
      if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) s.desktop_entry = entry;
      if (GVariant* image = g_variant_lookup_value(hints, "image-data", G_VARIANT_TYPE("(iiibiiay)"))) {
        gint32 width = 0, height = 0, stride = 0, bits = 0, channels = 0;
        gboolean alpha = FALSE;
        GVariant* pixels = nullptr;
        g_variant_get(image, "(iiibii@ay)", &width, &height, &stride, &alpha, &bits, &channels, &pixels);
        s.image = true;
        s.image_width = width;
        s.image_height = height;
        s.image_whole = bits == 8 && channels == (alpha ? 4 : 3) && width > 0 && height > 0 &&
                        stride >= width * channels &&
                        g_variant_get_size(pixels) == static_cast<gsize>((height - 1) * stride + width * channels);
        g_variant_unref(pixels);
        g_variant_unref(image);
      }
      g_variant_unref(hints);
      self->shown.push_back(s);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", s.id));
    } else if (name == "CloseNotification") {
      guint32 id = 0;
      g_variant_get(params, "(u)", &id);
      self->closed.push_back(id);
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // As a server does: closing is announced (reason 3: closed by a call).
      self->emit("NotificationClosed", g_variant_new("(uu)", id, 3u));
    } else if (name == "GetCapabilities") {
      const char* caps[] = {"actions", "body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "zt", "1", "1.2"));
    }
  }

  GDBusConnection* m_connection = nullptr;
  GDBusNodeInfo* m_info = nullptr;
  guint m_object = 0;
  guint m_owner = 0;
  bool m_named = false;
  std::uint32_t m_next = 0;
};

constexpr const char* kPage = "<title>Inbox</title><body style='margin:0;background:#fff'>mail</body>";

class DesktopNotifications : public AppTest {
 protected:
  // `bus`: the session bus address the application sees ("" leaves none);
  // `before_shell` runs once the layer is up, before the shell has loaded.
  void start_with_bus(const std::string& bus, const std::function<void()>& before_shell = {}) {
    if (bus.empty()) {
      ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    }
    m_server.set_page("/inbox", "text/html", kPage);
    m_server.set_page("/chat", "text/html", "<title>Chat</title><body>chat</body>");
    start_layer();
    if (HasFatalFailure()) return;
    if (before_shell) before_shell();
    wait_for_shell();
    if (HasFatalFailure()) return;
    auto r = shell(R"js(
      window.__ev = [];
      for (const name of ['notification-permission-requested', 'notification-shown', 'notification-clicked']) {
        await window.__ZENTILE__.listen(name, (e) => window.__ev.push([e.event, JSON.parse(e.payload)]));
      }
      return true;
    )js");
    ASSERT_TRUE(r.ok()) << r.error();
  }

  // Where the pages come from: this test's server, or the one of the test
  // that runs this process as a phase.
  std::string url(const std::string& path) const { return m_origin.empty() ? m_server.url(path) : m_origin + path; }

  // A panel showing `path`, loaded; answers its id and sets its label.
  std::string panel(const std::string& path, int x, std::string* label) {
    const std::string id = make_panel(url(path), x, 60);
    EXPECT_TRUE(wait_until([&] { return !(*label = label_of(id)).empty(); })) << "no web view for " << id;
    EXPECT_TRUE(loaded(*label, url(path)));
    return id;
  }

  bool loaded(const std::string& label, const std::string& address) {
    return wait_until([&] {
      auto r =
          page(label, "return location.href === " + json(address).dump() + " && document.readyState === 'complete';");
      return r.ok() && r.value() == "true";
    });
  }

  Result<std::string> page(const std::string& label, const std::string& body) { return eval_js(view(label), body); }

  json events(const std::string& name) {
    auto r = shell("return window.__ev.filter((e) => e[0] === " + json(name).dump() + ").map((e) => e[1]);");
    return r.ok() ? json::parse(r.value()) : json::array();
  }

  std::string site() const {
    const std::string u = url("/");
    return u.substr(0, u.size() - 1);
  }

  // The page asks, the user answers in the shell's prompt; answers what the page's promise gave.
  std::string ask_and_answer(const std::string& label, bool allow) {
    auto asked = page(label, "window.__perm = Notification.requestPermission(); return Notification.permission;");
    EXPECT_TRUE(asked.ok()) << asked.error();
    EXPECT_EQ(asked.ok() ? asked.value() : "", "\"default\"");
    EXPECT_TRUE(wait_until([&] {
      auto r = shell(
          "const p = document.getElementById('notifPrompt');"
          "return !!p && p.style.display !== 'none' && p.textContent;");
      return r.ok() && r.value().find(site() + " wants to show notifications") != std::string::npos;
    })) << "the shell's prompt did not appear";
    auto clicked = shell(std::string("document.querySelector('#notifPrompt .") +
                         (allow ? "notif-allow" : "notif-block") + "').click(); return true;");
    EXPECT_TRUE(clicked.ok()) << clicked.error();
    auto answer = page(label, "return await window.__perm;");
    return answer.ok() ? answer.value() : answer.error();
  }

  // A private bus with the fake server on it, then the application on that bus.
  void start_with_server() {
    m_bus = std::make_unique<PrivateBus>();
    ASSERT_FALSE(m_bus->address().empty());
    m_fake = std::make_unique<FakeNotificationServer>(m_bus->address());
    start_with_bus(m_bus->address());
  }

  PageServer m_server;
  std::string m_origin;
  // Both outlive the application, which ends in TearDown.
  std::unique_ptr<PrivateBus> m_bus;
  std::unique_ptr<FakeNotificationServer> m_fake;
};

TEST_F(DesktopNotifications, AllowedPageNotifiesTheDesktopAndAClickBringsItsMinimisedPanelBack) {
  start_with_server();
  FakeNotificationServer& server = *m_fake;
  std::string label;
  const std::string id = panel("/inbox", 40, &label);
  ASSERT_FALSE(label.empty());

  EXPECT_EQ(ask_and_answer(label, true), "\"granted\"");
  json asked = events("notification-permission-requested");
  ASSERT_EQ(asked.size(), 1u) << asked;
  EXPECT_EQ(asked[0], (json{{"label", label}, {"site", site()}, {"container", ""}}));
  // The answer is kept in the shell and beside the profile for the next start.
  auto kept = shell("return localStorage.getItem('zt_notification_permissions');");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(json::parse(json::parse(kept.value()).get<std::string>()), (json{{site(), "allow"}}));

  // The user minimises the panel; then the page notifies.
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click(); return true;").ok());
  ASSERT_TRUE(page(label, R"js(
    window.__clicks = 0; window.__closes = 0;
    window.__n = new Notification('Hi', { body: 'x' });
    window.__n.onclick = () => { window.__clicks += 1; };
    window.__n.onclose = () => { window.__closes += 1; };
    return true;
  )js")
                  .ok());
  ASSERT_TRUE(wait_until([&] { return server.shown.size() == 1; })) << "no Notify reached the server";
  const auto shown = server.shown[0];
  EXPECT_EQ(shown.summary, "Hi");
  EXPECT_EQ(shown.body, "x");
  EXPECT_EQ(shown.app_name, "Inbox");  // the panel's name
  EXPECT_EQ(shown.actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(shown.desktop_entry, "com.zentile.app");

  // A click on the desktop notification: the shell hears which panel, brings
  // it back from minimised, and the page gets its click.
  server.emit("ActionInvoked", g_variant_new("(us)", shown.id, "default"));
  ASSERT_TRUE(wait_until([&] {
    auto r = page(label, "return window.__clicks;");
    return r.ok() && r.value() == "1";
  })) << "the page's onclick never ran";
  EXPECT_EQ(events("notification-clicked"), (json{{{"label", label}}}));
  EXPECT_TRUE(wait_until([&] {
    auto r = shell(
        "const { buscarPantalla } = await import('/modules/state.js');"
        "return buscarPantalla(" +
        json(id).dump() + ").minimizado === true;");
    return r.ok() && r.value() == "false";
  })) << "the minimised panel was not restored";

  // The page withdraws its notification: it goes from the desktop too.
  ASSERT_TRUE(page(label, "window.__n.close(); return true;").ok());
  ASSERT_TRUE(wait_until([&] { return server.closed.size() == 1; })) << "no CloseNotification reached the server";
  EXPECT_EQ(server.closed[0], shown.id);

  // The other way round: the desktop closes a second one, the page hears it.
  ASSERT_TRUE(page(label, R"js(
    window.__m = new Notification('Second'); window.__m.onclose = () => { window.__closes += 10; };
    return true;
  )js")
                  .ok());
  ASSERT_TRUE(wait_until([&] { return server.shown.size() == 2; }));
  server.emit("NotificationClosed", g_variant_new("(uu)", server.shown[1].id, 2u));
  EXPECT_TRUE(wait_until([&] {
    auto r = page(label, "return window.__closes >= 10;");
    return r.ok() && r.value() == "true";
  })) << "the page never heard its notification closed on the desktop";
}

// A PNG of the given size, made as a page's server would serve it.
std::string png(int width, int height) {
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(image, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr));
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(image);
  return bytes;
}

// An address that takes connections and never answers.
class SilentServer {
 public:
  SilentServer() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 8) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      ADD_FAILURE() << "the silent server cannot listen";
    }
    m_port = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(m_fd); }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

 private:
  int m_fd = -1;
  int m_port = 0;
};

constexpr const char* kIconPage = "<title>Icons</title><body>icons<iframe src='/sub/frame'></iframe></body>";

// A page's icon goes with its desktop notification as the image-data hint,
// at most 128 pixels a side; an icon that cannot be had never holds up or
// doubles its notification; and the page's Notification is still its own.
TEST_F(DesktopNotifications, APagesIconGoesWithItsNotificationAndABadOneNeverHoldsItUp) {
  SilentServer silent;
  m_server.set_page("/icons", "text/html", kIconPage);
  m_server.set_page("/sub/frame", "text/html", "<body>frame</body>");
  m_server.set_page("/icon.png", "image/png", png(48, 32));
  m_server.set_page("/sub/small.png", "image/png", png(16, 16));
  m_server.set_page("/big.png", "image/png", png(300, 200));
  m_server.set_page("/huge.png", "image/png", png(3000, 10));
  m_server.set_page("/not-an-image.png", "image/png", "<html>hello</html>");
  m_server.set_page("/too-long.png", "image/png", png(48, 32) + std::string(300 * 1024, '\0'));
  start_with_server();
  FakeNotificationServer& server = *m_fake;
  std::string label;
  panel("/icons", 40, &label);
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(ask_and_answer(label, true), "\"granted\"");

  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png(20, 10).data()), png(20, 10).size());
  const std::string data_url = std::string("data:image/png;base64,") + encoded;
  g_free(encoded);
  const struct {
    const char* what;
    std::string make;   // script that makes one notification titled `title`
    int width, height;  // of the image sent; 0: none
  } rows[] = {
      {"an address relative to the page", "new Notification(title, { body: 'b', icon: 'icon.png' })", 48, 32},
      {"an absolute address", "new Notification(title, { icon: " + json(url("/icon.png")).dump() + " })", 48, 32},
      {"a data: address", "new Notification(title, { icon: " + json(data_url).dump() + " })", 20, 10},
      {"a large one is scaled down", "new Notification(title, { body: 'b', tag: 't', icon: '/big.png' })", 128, 85},
      {"made in a frame, relative to the frame",
       "new (document.querySelector('iframe').contentWindow.Notification)(title, { icon: 'small.png' })", 16, 16},
      {"a subclass", "new (class extends Notification {})(title, { icon: 'icon.png' })", 48, 32},
      {"none", "new Notification(title, { body: 'b' })", 0, 0},
      {"not found", "new Notification(title, { icon: '/missing.png' })", 0, 0},
      {"not an image", "new Notification(title, { icon: '/not-an-image.png' })", 0, 0},
      {"more than 256 KiB", "new Notification(title, { icon: '/too-long.png' })", 0, 0},
      {"a side of more than 2048", "new Notification(title, { icon: '/huge.png' })", 0, 0},
      {"a file", "new Notification(title, { icon: 'file:///etc/hostname' })", 0, 0},
      {"a data: address of something else", "new Notification(title, { icon: 'data:text/plain,hi' })", 0, 0},
  };
  std::size_t expected = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string title = row.what;
    ASSERT_TRUE(page(label, "const title = " + json(title).dump() + "; " + row.make + "; return true;").ok());
    ASSERT_TRUE(wait_until([&] { return server.shown.size() == expected + 1; })) << "no Notify for " << row.what;
    const auto& shown = server.shown[expected++];
    EXPECT_EQ(shown.summary, title);
    EXPECT_EQ(shown.image, row.width > 0);
    if (!shown.image) continue;
    EXPECT_EQ(shown.image_width, row.width);
    EXPECT_EQ(shown.image_height, row.height);
    EXPECT_TRUE(shown.image_whole);
  }

  // An icon whose server never answers: the notification goes without it
  // after a short wait, well before the fetch's own 5 s timeout (and is not
  // held back by the engine loading it too).
  ASSERT_TRUE(
      page(label, "new Notification('Silent', { icon: " + json(silent.url("/i.png")).dump() + " }); return true;")
          .ok());
  ASSERT_TRUE(wait_until([&] { return server.shown.size() == expected + 1; }, 4000)) << "held up by its icon";
  EXPECT_EQ(server.shown[expected++].image, false);

  // The page's API through the wrapper; a click still reaches the page.
  auto api = page(label, R"js(
    const n = new Notification('Api', { icon: 'icon.png' });
    window.__clicked = 0;
    n.onclick = () => { window.__clicked += 1; };
    let plain;
    try { Notification('x'); plain = 'made'; } catch (e) { plain = e instanceof TypeError ? 'TypeError' : String(e); }
    return [Notification.permission, await Notification.requestPermission(), n instanceof Notification,
            Object.getPrototypeOf(n) === Notification.prototype, n.constructor === Notification,
            Notification.name, n.title, n.icon === new URL('icon.png', location.href).href, plain, typeof n.close];
  )js");
  ASSERT_TRUE(api.ok()) << api.error();
  EXPECT_EQ(
      json::parse(api.value()),
      json::parse(R"(["granted", "granted", true, true, true, "Notification", "Api", true, "TypeError", "function"])"));
  ASSERT_TRUE(wait_until([&] { return server.shown.size() == expected + 1; }));
  const auto api_shown = server.shown[expected++];
  EXPECT_TRUE(api_shown.image);
  server.emit("ActionInvoked", g_variant_new("(us)", api_shown.id, "default"));
  EXPECT_TRUE(wait_until([&] {
    auto r = page(label, "return window.__clicked;");
    return r.ok() && r.value() == "1";
  })) << "the page's onclick never ran";

  // A page posting on the channel itself, with an icon for a notification
  // that never comes, then one with an address that is not taken: neither
  // is fetched nor touches the next notification.
  ASSERT_TRUE(page(label, R"js(
    const channel = window.webkit.messageHandlers.ztNotificationIcon;
    channel.postMessage({ title: 'Other', body: '', tag: '', icon: 'file:///etc/hostname' });
    channel.postMessage({ title: 'Last', body: '', tag: '', icon: 42 });
    channel.postMessage('Last');
    new Notification('Last');
    return true;
  )js")
                  .ok());
  ASSERT_TRUE(wait_until([&] { return server.shown.size() == expected + 1; }));
  EXPECT_EQ(server.shown[expected].summary, "Last");
  EXPECT_FALSE(server.shown[expected++].image);
  // No notification was sent twice, with its icon late.
  EXPECT_EQ(server.shown.size(), expected);
}

TEST_F(DesktopNotifications, BlockedSitesAndMutedPanelsSendNothingButMutedOnesMarkTheBadge) {
  start_with_server();
  FakeNotificationServer& server = *m_fake;
  std::string muted_label, chat_label;
  const std::string muted_id = panel("/inbox", 40, &muted_label);
  const std::string chat_id = panel("/chat", 520, &chat_label);
  ASSERT_FALSE(muted_label.empty());
  ASSERT_FALSE(chat_label.empty());

  // Both panels are on one site: one answer serves both.
  EXPECT_EQ(ask_and_answer(muted_label, true), "\"granted\"");
  auto second = page(chat_label, "return await Notification.requestPermission();");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), "\"granted\"");
  EXPECT_EQ(events("notification-permission-requested").size(), 1u) << "an answered site was asked again";

  // The user mutes the first panel and goes on in the chat panel.
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + muted_id +
                    " .mute-btn').click();"
                    "const { traerAlFrente } = await import('/modules/frente.js');"
                    "const { buscarPantalla } = await import('/modules/state.js');"
                    "traerAlFrente(buscarPantalla(" +
                    json(chat_id).dump() + ")); return true;")
                  .ok());
  ASSERT_TRUE(page(muted_label, "new Notification('Muted'); return true;").ok());
  ASSERT_TRUE(wait_until([&] { return events("notification-shown").size() == 1; }));
  EXPECT_EQ(events("notification-shown")[0], (json{{"label", muted_label}, {"title", "Muted"}, {"desktop", false}}));
  EXPECT_TRUE(wait_until([&] {
    auto r = shell("const b = document.querySelector('#pantalla-" + muted_id +
                   " .panel-badge'); return !!b && b.classList.contains('solo-punto');");
    return r.ok() && r.value() == "true";
  })) << "the muted panel's badge shows no dot";
  // The next notification of the other panel is the first the server sees.
  ASSERT_TRUE(page(chat_label, "new Notification('Loud'); return true;").ok());
  ASSERT_TRUE(wait_until([&] { return !server.shown.empty(); }));
  ASSERT_EQ(server.shown.size(), 1u);
  EXPECT_EQ(server.shown[0].summary, "Loud");
  EXPECT_EQ(server.shown[0].app_name, "Chat");
}

TEST_F(DesktopNotifications, ABlockedSiteIsDeniedAndTheAnswerHoldsForItsNextPage) {
  start_with_server();
  FakeNotificationServer& server = *m_fake;
  std::string label;
  panel("/inbox", 40, &label);
  EXPECT_EQ(ask_and_answer(label, false), "\"denied\"");
  auto again = page(label, "return await Notification.requestPermission();");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), "\"denied\"");
  auto made = page(label, "try { new Notification('No'); } catch (e) {} return Notification.permission;");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made.value(), "\"denied\"");
  // The settings list shows the site with its answer.
  auto listed = shell(
      "return [...document.querySelectorAll('#notifSitesList .notif-site')]"
      ".map((f) => [f.dataset.site, f.querySelector('select').value]);");
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(json::parse(listed.value()), json::array({json::array({site(), "block"})}));
  EXPECT_TRUE(server.shown.empty());
}

// The answer is remembered across a restart: the next run's page has the
// permission from its first line, and the shell is not asked again.
// A phase's failure, said where the test that ran it reads it.
int said(const std::string& why) {
  std::printf("PHASE-FAILED %s\n", why.c_str());
  std::fflush(stdout);
  return 3;
}

class Phase : public DesktopNotifications {
 public:
  void TestBody() override {}
  int run(bool first) {
    m_profile = std::getenv("ZT_ITEST_PROFILE");
    m_origin = std::getenv("ZT_ITEST_ORIGIN");
    m_keep_profile = true;
    SetUp();
    start_with_bus("");
    if (HasFailure()) return said("the application did not start");
    std::string label;
    if (first) {
      panel("/inbox", 40, &label);
      if (label.empty() || ask_and_answer(label, true) != "\"granted\"") return said("the page was not allowed");
    } else {
      // The board comes back with its panel.
      if (!wait_until([&] {
            auto ls = layer().webview_labels();
            label = ls.empty() ? "" : ls.front();
            return !label.empty();
          })) {
        return said("the panel did not come back");
      }
      if (!loaded(label, url("/inbox"))) return said("the page did not load");
      auto now = page(label, "return Notification.permission;");
      if (!now.ok() || now.value() != "\"granted\"")
        return said("the permission is " + (now.ok() ? now.value() : now.error()));
      auto again = page(label, "return await Notification.requestPermission();");
      if (!again.ok() || again.value() != "\"granted\"") return said("asking again gave " + again.value());
      if (!events("notification-permission-requested").empty()) return said("the shell was asked again");
    }
    TearDown();
    return HasFailure() ? said("a check failed") : 0;
  }
};

const bool kFirstRun = register_phase("notifications-first", [] { return Phase().run(true); });
const bool kSecondRun = register_phase("notifications-second", [] { return Phase().run(false); });

TEST_F(DesktopNotifications, TheAnswerIsRememberedAcrossARestart) {
  m_server.set_page("/inbox", "text/html", kPage);
  const std::string origin = url("/").substr(0, url("/").size() - 1);
  const std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir(), "ZT_ITEST_ORIGIN=" + origin};
  std::string out;
  ASSERT_EQ(run_phase("notifications-first", env, &out), 0) << out;
  std::ifstream kept(profile_dir() + "/data/com.zentile.app/notification-permissions.json");
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(json::parse(text.str(), nullptr, false), (json{{"allowed", {origin}}, {"blocked", json::array()}}));
  ASSERT_EQ(run_phase("notifications-second", env, &out), 0) << out;
}

// What a page's first script reads as its notification permission, from
// the first line of the document on: "default" for a site never answered,
// "granted" for an allowed one, "denied" for a blocked one (WebKit says
// "denied" only to a page that has asked; a page of a blocked site is told
// by the layer asking for it as it loads, so from its next load on); and
// navigator.permissions agrees.
constexpr const char* kFirstScript = "<title>First</title><script>window.__first = Notification.permission;</script>";

class DesktopNotificationsFirstScript : public DesktopNotifications {
 protected:
  std::string origin_of(PageServer& server) const {
    const std::string u = server.url("/");
    return u.substr(0, u.size() - 1);
  }

  // `m_origin`'s page in a new panel at x; answers its view's label.
  std::string open(int x) {
    std::string label;
    panel("/first", x, &label);
    return label;
  }

  std::string first_read(const std::string& label) {
    auto r = page(label, "return window.__first;");
    return r.ok() ? r.value() : r.error();
  }

  // The page loads again; answers what its first script read.
  std::string reloaded(const std::string& label) {
    if (!page(label, "window.__before = true; location.reload(); return true;").ok()) return "no reload";
    if (!wait_until([&] {
          auto r = page(label, "return !window.__before && document.readyState === 'complete';");
          return r.ok() && r.value() == "true";
        })) {
      return "the page did not load again";
    }
    return first_read(label);
  }

  // The page's own reading once the layer has told it its site's answer.
  bool reads_soon(const std::string& label, const std::string& expected) {
    return wait_until([&] {
      auto r = page(label, "return Notification.permission;");
      return r.ok() && r.value() == expected;
    });
  }

  // What navigator.permissions answers the page for notifications.
  std::string queried(const std::string& label) {
    auto r = page(label, "return (await navigator.permissions.query({ name: 'notifications' })).state;");
    return r.ok() ? r.value() : r.error();
  }

  // The user changes a site's answer in settings; it is done once the host
  // has written it beside the profile.
  void answer_in_settings(const std::string& site, bool allowed) {
    auto r = shell("const { responderSitio } = await import('/modules/notificaciones.js'); responderSitio(" +
                   json(site).dump() + ", " + (allowed ? "true" : "false") + "); return true;");
    ASSERT_TRUE(r.ok()) << r.error();
    const auto kept = std::filesystem::path(profile_dir()) / "data/com.zentile.app/notification-permissions.json";
    ASSERT_TRUE(wait_until([&] {
      std::ifstream in(kept);
      const json rules = json::parse(in, nullptr, false);
      const char* key = allowed ? "allowed" : "blocked";
      const json list = rules.is_object() && rules.contains(key) ? rules[key] : json();
      return list.is_array() && std::find(list.begin(), list.end(), site) != list.end();
    })) << "the host never kept the answer for "
        << site;
  }
};

TEST_F(DesktopNotificationsFirstScript, ReadsTheSitesAnswerAndEachNewAnswerFromTheNextLoad) {
  PageServer other("127.0.0.2"), blocked("127.0.0.3");
  for (PageServer* s : {&m_server, &other, &blocked}) s->set_page("/first", "text/html", kFirstScript);
  start_with_bus("");

  const std::string label = open(40);
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(first_read(label), "\"default\"");
  EXPECT_EQ(queried(label), "\"prompt\"");
  // Answered in the prompt while the page is open.
  EXPECT_EQ(ask_and_answer(label, true), "\"granted\"");
  EXPECT_EQ(reloaded(label), "\"granted\"");
  // Changed in settings while the page is open, both ways.
  answer_in_settings(site(), false);
  EXPECT_TRUE(reads_soon(label, "\"denied\"")) << "the open page was never told";
  EXPECT_EQ(reloaded(label), "\"denied\"");
  EXPECT_EQ(queried(label), "\"denied\"");
  answer_in_settings(site(), true);
  EXPECT_TRUE(reads_soon(label, "\"granted\"")) << "the open page was never told";
  EXPECT_EQ(reloaded(label), "\"granted\"");

  // Sites answered in settings before any of their pages is open.
  answer_in_settings(origin_of(other), true);
  answer_in_settings(origin_of(blocked), false);
  m_origin = origin_of(other);
  const std::string allowed_label = open(520);
  ASSERT_FALSE(allowed_label.empty());
  EXPECT_EQ(first_read(allowed_label), "\"granted\"");
  EXPECT_EQ(queried(allowed_label), "\"granted\"");
  m_origin = origin_of(blocked);
  const std::string blocked_label = open(1000);
  ASSERT_FALSE(blocked_label.empty());
  EXPECT_TRUE(reads_soon(blocked_label, "\"denied\"")) << "the blocked site's page was never told";
  EXPECT_EQ(reloaded(blocked_label), "\"denied\"");
  EXPECT_EQ(events("notification-permission-requested").size(), 1u) << events("notification-permission-requested");
}

// Across a restart, for the views the host makes from the start plan while
// the shell loads: the first run answers one site and blocks another, a
// third is never answered.
class DesktopNotificationsFirstScriptPhase : public DesktopNotificationsFirstScript {
 public:
  void TestBody() override {}
  int run(bool first) {
    m_profile = std::getenv("ZT_ITEST_PROFILE");
    m_keep_profile = true;
    const std::vector<std::string> origins = {std::getenv("ZT_ITEST_ALLOWED"), std::getenv("ZT_ITEST_BLOCKED"),
                                              std::getenv("ZT_ITEST_UNANSWERED")};
    SetUp();
    std::size_t early = 0;
    start_with_bus("", [&] { early = layer().webview_labels().size(); });
    if (HasFailure()) return said("the application did not start");
    if (first) {
      for (std::size_t i = 0; i < origins.size(); ++i) {
        m_origin = origins[i];
        const std::string label = open(40 + 420 * static_cast<int>(i));
        if (label.empty()) return said("no panel for " + m_origin);
        if (i < 2 && ask_and_answer(label, i == 0) != (i == 0 ? "\"granted\"" : "\"denied\"")) {
          return said("the prompt's answer did not reach " + m_origin);
        }
      }
      // The start plan holds the three views before the run ends.
      const auto plan = std::filesystem::path(m_profile) / "data/com.zentile.app/start-plan.json";
      if (!wait_until([&] {
            std::ifstream in(plan);
            const json p = json::parse(in, nullptr, false);
            return p.is_object() && p["views"].is_array() && p["views"].size() == origins.size();
          })) {
        return said("the start plan never held the three views");
      }
    } else {
      if (early != origins.size()) return said("the start plan's views were not made before the shell loaded");
      std::map<std::string, std::string> by_origin;
      if (!wait_until([&] {
            for (const auto& l : layer().webview_labels()) {
              auto r = page(l, "return document.readyState === 'complete' ? location.origin : '';");
              if (r.ok() && r.value() != "\"\"") by_origin[json::parse(r.value()).get<std::string>()] = l;
            }
            return by_origin.size() == origins.size();
          })) {
        return said("the three panels did not come back");
      }
      const std::string allowed = first_read(by_origin[origins[0]]);
      if (allowed != "\"granted\"") return said("the allowed site's first script read " + allowed);
      const std::string unanswered = first_read(by_origin[origins[2]]);
      if (unanswered != "\"default\"") return said("the unanswered site's first script read " + unanswered);
      const std::string& blocked = by_origin[origins[1]];
      if (!reads_soon(blocked, "\"denied\"")) return said("the blocked site's page was never told");
      const std::string again = reloaded(blocked);
      if (again != "\"denied\"") return said("the blocked site's next load read " + again);
      if (!events("notification-permission-requested").empty()) return said("the shell was asked");
    }
    TearDown();
    return HasFailure() ? said("a check failed") : 0;
  }
};

const bool kFirstScriptFirstRun =
    register_phase("first-script-first", [] { return DesktopNotificationsFirstScriptPhase().run(true); });
const bool kFirstScriptSecondRun =
    register_phase("first-script-second", [] { return DesktopNotificationsFirstScriptPhase().run(false); });

TEST_F(DesktopNotificationsFirstScript, ReadsTheAnswersKeptFromTheLastRunInTheViewsOfTheStartPlan) {
  PageServer blocked("127.0.0.2"), unanswered("127.0.0.3");
  for (PageServer* s : {&m_server, &blocked, &unanswered}) s->set_page("/first", "text/html", kFirstScript);
  const std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir(), "ZT_ITEST_ALLOWED=" + origin_of(m_server),
                                        "ZT_ITEST_BLOCKED=" + origin_of(blocked),
                                        "ZT_ITEST_UNANSWERED=" + origin_of(unanswered)};
  std::string out;
  ASSERT_EQ(run_phase("first-script-first", env, &out), 0) << out;
  ASSERT_EQ(run_phase("first-script-second", env, &out), 0) << out;
}

// Without a session bus (none named, or one that cannot be reached) a
// page's notification still marks its panel, and nothing breaks.
class NoSessionBus : public DesktopNotifications, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoSessionBus, NotificationsAreDroppedWithoutHarm) {
  start_with_bus(GetParam());
  std::string label;
  panel("/inbox", 40, &label);
  ASSERT_FALSE(label.empty());
  EXPECT_EQ(ask_and_answer(label, true), "\"granted\"");
  ASSERT_TRUE(page(label, "new Notification('Hi'); new Notification('Again'); return true;").ok());
  ASSERT_TRUE(wait_until([&] { return events("notification-shown").size() == 2; }));
  EXPECT_EQ(events("notification-shown")[0], (json{{"label", label}, {"title", "Hi"}, {"desktop", false}}));
  auto alive = shell("return 1 + 1;");
  ASSERT_TRUE(alive.ok());
  EXPECT_EQ(alive.value(), "2");
}

INSTANTIATE_TEST_SUITE_P(Addresses, NoSessionBus, ::testing::Values("", "unix:path=/nonexistent/zt-no-bus"));

}  // namespace
}  // namespace zt::testing
