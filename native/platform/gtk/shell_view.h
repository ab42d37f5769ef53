// The rules of the shell's own view: it stays on the application's own
// origin and opens no windows; its script dialogs are shown over the window;
// drag and drop over it is logged, one line per event.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <vector>

#include "platform/gtk/signal_connection.h"
#include "platform/window_layer.h"

namespace zt::gtk {

class ShellViewRules {
 public:
  // `shell` and `window` outlive this object.
  ShellViewRules(WebKitWebView* shell, GtkWidget* window, WebviewEventLog log);
  ~ShellViewRules();
  ShellViewRules(const ShellViewRules&) = delete;
  ShellViewRules& operator=(const ShellViewRules&) = delete;

 private:
  void log(const std::string& event) const;

  GtkWidget* m_window;
  WebviewEventLog m_log;
  bool m_drag_inside = false;
  guint m_pending_leave = 0;  // idle source that logs a leave not followed by a drop
  std::vector<SignalConnection> m_signals;
};

}  // namespace zt::gtk
