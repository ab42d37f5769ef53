// The main window itself: its title, icon and starting size, and its loop.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "core/config.h"
#include "core/start_plan.h"

namespace zt::gtk {

struct MainWindow {
  GtkWidget* window;  // a new toplevel, held by GTK until it is destroyed
  int width, height;  // its default size
};

// A new main window at the size the start plan asks for (the last board's),
// bounded by the primary monitor's work area, or the configured size.
MainWindow make_main_window(const AppConfig& config, const StartPlan& plan);

// Runs the event loop until the main window closes. A desktop session that
// ends, Ctrl+C in a terminal or a plain `kill` call `close`, which closes
// the window the normal way: the engine writes the profile's storage out
// and its helper processes end with it.
void run_until_closed(const std::function<void()>& close);

}  // namespace zt::gtk
