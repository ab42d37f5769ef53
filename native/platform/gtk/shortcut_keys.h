// The window's keyboard shortcuts on GTK: the toplevel hears every key press
// before the focused view (the shell's or a page's), takes the presses that
// core/shortcuts.h names and reports each on the event bus.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "core/event_bus.h"

namespace zt::gtk {

void watch_shortcut_keys(GtkWidget* window, std::shared_ptr<EventBus> bus);

}  // namespace zt::gtk
