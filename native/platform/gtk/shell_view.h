// The rules of the shell's own view: it stays on the application's own
// origin and opens no windows; it draws nothing while its document loads;
// its script dialogs are shown over the window; drag and drop over it is
// logged, one line per event.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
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
  // How long a load may hold the view's drawing.
  static constexpr std::chrono::milliseconds kDrawAnyway{1500};

  void log(const std::string& event) const;
  void hold_drawing();
  void release_drawing();

  WebKitWebView* m_shell;
  GtkWidget* m_window;
  WebviewEventLog m_log;
  bool m_drag_inside = false;
  // From the view's creation (its first load is asked for right after) and
  // from each load's start until it finishes or fails, or kDrawAnyway.
  bool m_draw_held = false;
  guint m_draw_anyway = 0;
  guint m_pending_leave = 0;  // idle source that logs a leave not followed by a drop
  std::vector<SignalConnection> m_signals;
};

}  // namespace zt::gtk
