/*
 * Creates the toplevel with its title, size and icon, and runs GTK's main loop with three
 * termination signals routed to the caller's close function. The size comes from the start plan,
 * bounded by a monitor's work area, and is returned with the window.
 */
#include "platform/gtk/main_window.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib-unix.h>

#include <csignal>

#include "platform/gtk/gobject_ptr.h"

namespace zt::gtk {

MainWindow make_main_window(const AppConfig& config, const StartPlan& plan) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), config.main_window.title.c_str());
  GdkRectangle work{0, 0, config.main_window.width, config.main_window.height};
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  // GDK may know no primary monitor, as under Wayland; the first one then stands in. With no
  // monitor at all, `work` keeps the configured size.
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &work);
  const auto [width, height] =
      start_window_size(plan, config.main_window.width, config.main_window.height, work.width, work.height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  if (!config.icon_rgba.empty()) {
    // The bytes are not copied, so `config.icon_rgba` must outlive the icon made from them.
    g_autoptr(GBytes) bytes = g_bytes_new_static(config.icon_rgba.data(), config.icon_rgba.size());
    auto icon = adopt(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, config.icon_size, config.icon_size,
                                                config.icon_size * 4));
    gtk_window_set_icon(GTK_WINDOW(window), icon.get());
  }
  return {window, width, height};
}

void run_until_closed(const std::function<void()>& close) {
  auto on_signal = +[](gpointer data) -> gboolean {
    (*static_cast<const std::function<void()>*>(data))();
    return G_SOURCE_CONTINUE;
  };
  // GLib runs the handler from the main loop, not in signal context; `close` stays valid because
  // this call outlasts the loop.
  auto* data = const_cast<std::function<void()>*>(&close);
  const guint signal_sources[] = {g_unix_signal_add(SIGTERM, on_signal, data),
                                  g_unix_signal_add(SIGINT, on_signal, data),
                                  g_unix_signal_add(SIGHUP, on_signal, data)};
  gtk_main();
  for (guint id : signal_sources) g_source_remove(id);
}

}  // namespace zt::gtk
