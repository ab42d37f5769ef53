#include "platform/gtk/shell_view.h"

#include <string>
#include <string_view>
#include <utility>

#include "core/config.h"
#include "platform/gtk/script_dialog.h"

namespace zt::gtk {

namespace {

gboolean decide_shell_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view u = uri ? uri : "";
    if (!u.starts_with(std::string(kAppOrigin) + "/") && u != "about:blank") {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

std::string at(gint x, gint y) { return "(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }

}  // namespace

ShellViewRules::ShellViewRules(WebKitWebView* shell, GtkWidget* window, WebviewEventLog log)
    : m_shell(shell), m_window(window), m_log(std::move(log)) {
  m_signals.push_back(connect(shell, "decide-policy", decide_shell_policy, nullptr));
  // While its document and style sheets are on their way the view draws
  // nothing. WebKit's paint of a view waits (up to half a second) for the
  // page's next frame, and the page gives none before its document and the
  // style sheets it waits for arrive, which this thread serves (the
  // application's scheme): a paint of the window then held the whole
  // application still for that half second. The document has them all
  // when it has loaded; a load that takes longer than kDrawAnyway is drawn
  // as it stands.
  m_signals.push_back(connect(
      shell, "load-changed",
      +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<ShellViewRules*>(data);
        if (event == WEBKIT_LOAD_STARTED) self->hold_drawing();
        if (event == WEBKIT_LOAD_FINISHED) self->release_drawing();
      },
      this));
  m_signals.push_back(connect(
      shell, "load-failed",
      +[](WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) -> gboolean {
        static_cast<ShellViewRules*>(data)->release_drawing();
        return FALSE;
      },
      this));
  m_signals.push_back(connect(
      shell, "draw",
      +[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
        return static_cast<ShellViewRules*>(data)->m_draw_held ? TRUE : FALSE;
      },
      this));
  hold_drawing();
  m_signals.push_back(connect(
      shell, "script-dialog",
      +[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
        return present_script_dialog(static_cast<ShellViewRules*>(self)->m_window, dialog);
      },
      this));
  // Drag and drop over the shell: one diagnostic line per event, nothing else changes.
  m_signals.push_back(connect(
      shell, "drag-motion",
      +[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
        auto* self = static_cast<ShellViewRules*>(data);
        self->log((self->m_drag_inside ? "arrastre sobre " : "arrastre entra en ") + at(x, y));
        self->m_drag_inside = true;
        return FALSE;
      },
      this));
  // GTK sends drag-leave before drag-drop on every drop, so a leave is only
  // logged once it is clear that no drop follows it.
  m_signals.push_back(connect(
      shell, "drag-leave",
      +[](GtkWidget*, GdkDragContext*, guint, gpointer data) {
        auto* self = static_cast<ShellViewRules*>(data);
        self->m_drag_inside = false;
        if (self->m_pending_leave) return;
        self->m_pending_leave = g_idle_add(
            [](gpointer d) -> gboolean {
              auto* s = static_cast<ShellViewRules*>(d);
              s->m_pending_leave = 0;
              s->log("arrastre sale");
              return G_SOURCE_REMOVE;
            },
            self);
      },
      this));
  m_signals.push_back(connect(
      shell, "drag-drop",
      +[](GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) -> gboolean {
        auto* self = static_cast<ShellViewRules*>(data);
        self->m_drag_inside = false;
        if (self->m_pending_leave) {
          g_source_remove(self->m_pending_leave);
          self->m_pending_leave = 0;
        }
        self->log("arrastre suelta en " + at(x, y));
        return FALSE;
      },
      this));
}

void ShellViewRules::hold_drawing() {
  m_draw_held = true;
  if (m_draw_anyway) g_source_remove(m_draw_anyway);
  m_draw_anyway = g_timeout_add(
      kDrawAnyway.count(),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<ShellViewRules*>(data);
        self->m_draw_anyway = 0;
        self->release_drawing();
        return G_SOURCE_REMOVE;
      },
      this);
}

void ShellViewRules::release_drawing() {
  if (m_draw_anyway) g_source_remove(m_draw_anyway);
  m_draw_anyway = 0;
  if (!m_draw_held) return;
  m_draw_held = false;
  gtk_widget_queue_draw(GTK_WIDGET(m_shell));
}

ShellViewRules::~ShellViewRules() {
  if (m_pending_leave) g_source_remove(m_pending_leave);
  if (m_draw_anyway) g_source_remove(m_draw_anyway);
}

void ShellViewRules::log(const std::string& event) const {
  if (m_log) m_log("main", event);
}

}  // namespace zt::gtk
