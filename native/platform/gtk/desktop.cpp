#include "platform/gtk/desktop.h"

#include <gio/gio.h>

#include <vector>

#include "core/commands.h"
#include "platform/gtk/callback_data.h"
#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

namespace {

// `not_found_code`: the error's code when the program is not installed.
Result<void> spawn_detached(const std::vector<std::string>& argv, std::string_view not_found_code = {}) {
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
  if (!ok && error && g_error_matches(error.get(), G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT))
    return Error{error->message, std::string(not_found_code)};
  if (!ok) return make_error(error ? error->message : "the program could not be started");
  return {};
}

}  // namespace

Result<void> open_url(const std::string& url) { return spawn_detached({"xdg-open", url}); }

Result<void> show_in_folder(const std::string& path) {
  GCharPtr dir(g_path_get_dirname(path.c_str()));
  std::string folder = dir.get();
  // With a session bus, ask the file manager to show the file selected;
  // otherwise (or when no file manager answers) open its folder.
  if (!g_getenv("DBUS_SESSION_BUS_ADDRESS")) return spawn_detached({"xdg-open", folder}, kNoFileManagerCode);
  GError* raw = nullptr;
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, &raw));
  GErrorPtr error(raw);
  if (!uri) return spawn_detached({"xdg-open", folder}, kNoFileManagerCode);
  auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) return spawn_detached({"xdg-open", folder}, kNoFileManagerCode);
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

}  // namespace zt::gtk
