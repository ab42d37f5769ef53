// Driving the GTK main loop from a test or a benchmark: wait for a condition,
// let time pass, run a script in a web view and wait for its value. Shared by
// the integration tests' harness and the benchmark drivers.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zt::loop {

// Iterates the default main context until pred() holds or `timeout_ms` pass;
// answers pred(). Each iteration blocks (no busy polling, which would add its
// own CPU time to what a benchmark measures) and a tick wakes it every
// `tick_ms`, so the predicate and the deadline are checked.
inline bool wait_until(const std::function<bool()>& pred, int timeout_ms, int tick_ms = 5) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout_ms) * 1000;
  const guint tick = g_timeout_add(
      static_cast<guint>(tick_ms), [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  bool ok = true;
  while (!pred()) {
    if (g_get_monotonic_time() > deadline) {
      ok = pred();
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(tick);
  return ok;
}

// Runs the main loop for `ms`, waking only for the application's own sources.
inline void run_for(int ms) {
  bool done = false;
  g_timeout_add(
      static_cast<guint>(ms),
      [](gpointer d) -> gboolean {
        *static_cast<bool*>(d) = true;
        return G_SOURCE_REMOVE;
      },
      &done);
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// What a script answered: the JSON text of its value ("null" for undefined),
// or the exception's text.
struct ScriptResult {
  std::optional<std::string> value;
  std::string error;
};

// Runs `body` as an async function in the view's page (world: nullptr = the
// page's own) and waits up to `timeout_ms` for it.
inline ScriptResult eval_js(WebKitWebView* view, const std::string& body, const char* world, int timeout_ms) {
  struct Pending {
    bool done = false;
    ScriptResult result;
  };
  auto pending = std::make_shared<Pending>();
  // The callback may come after a timeout: it keeps the state alive itself.
  auto* holder = new std::shared_ptr<Pending>(pending);
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, world, nullptr, nullptr,
      [](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending>> p(static_cast<std::shared_ptr<Pending>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
        if (value) {
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*p)->result.value = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        } else {
          (*p)->result.error = error ? error->message : "unknown error";
          if (error) g_error_free(error);
        }
        (*p)->done = true;
      },
      holder);
  if (!wait_until([&] { return pending->done; }, timeout_ms)) return ScriptResult{std::nullopt, "script timed out"};
  return pending->result;
}

}  // namespace zt::loop
