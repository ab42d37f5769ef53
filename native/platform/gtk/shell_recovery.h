// When the shell's own web process ends: its views go, and the shell
// document loads again and rebuilds the board from storage.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

#include "platform/gtk/signal_connection.h"

namespace zt::gtk {

class ShellRecovery {
 public:
  // Watches `shell` (which outlives this object) and, when its web process
  // ends, calls `drop_views` at once and loads `start_url` again.
  ShellRecovery(WebKitWebView* shell, std::string start_url, std::function<void()> drop_views);
  ~ShellRecovery();
  ShellRecovery(const ShellRecovery&) = delete;
  ShellRecovery& operator=(const ShellRecovery&) = delete;

 private:
  void recover();

  WebKitWebView* m_shell;
  std::string m_start_url;
  std::function<void()> m_drop_views;
  gint64 m_last_recovery = 0;  // monotonic microseconds
  guint m_pending = 0;
  SignalConnection m_terminated;
};

}  // namespace zt::gtk
