#include "platform/gtk/shell_recovery.h"

#include <utility>

#include "core/output.h"

namespace zt::gtk {

ShellRecovery::ShellRecovery(WebKitWebView* shell, std::string start_url, std::function<void()> drop_views)
    : m_shell(shell), m_start_url(std::move(start_url)), m_drop_views(std::move(drop_views)) {
  m_terminated = connect(
      shell, "web-process-terminated",
      +[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
        write_line(std::string("the shell's web process ended (") +
                   (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash") +
                   "); reloading the board");
        static_cast<ShellRecovery*>(self)->recover();
      },
      this);
}

ShellRecovery::~ShellRecovery() {
  if (m_pending) g_source_remove(m_pending);
}

void ShellRecovery::recover() {
  // The reloaded shell makes every panel's view again under the same labels,
  // so the views of the ended one go first.
  m_drop_views();
  if (m_pending) return;
  // A shell that ends again at once is not reloaded in a tight loop.
  const gint64 now = g_get_monotonic_time();
  const bool again_soon = m_last_recovery != 0 && now - m_last_recovery < 10 * G_USEC_PER_SEC;
  m_pending = g_timeout_add(
      again_soon ? 5000 : 0,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ShellRecovery*>(data);
        self->m_pending = 0;
        self->m_last_recovery = g_get_monotonic_time();
        webkit_web_view_load_uri(self->m_shell, self->m_start_url.c_str());
        return G_SOURCE_REMOVE;
      },
      this);
}

}  // namespace zt::gtk
