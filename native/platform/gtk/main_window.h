// The main window itself: its title, icon and starting size.
#pragma once

#include <gtk/gtk.h>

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

}  // namespace zt::gtk
