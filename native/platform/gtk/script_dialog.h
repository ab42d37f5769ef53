// The shell's script dialogs (alert, confirm, prompt) as modal GTK dialogs.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zt::gtk {

// Shows `dialog` as a modal dialog over `window`. WebKit's own dialog is
// drawn inside the shell's view, under the pages' views, where it can be
// neither seen nor answered while it blocks the shell. Answers FALSE for a
// kind left to WebKit (leaving a page), as a "script-dialog" handler does.
gboolean present_script_dialog(GtkWidget* window, WebKitScriptDialog* dialog);

}  // namespace zt::gtk
