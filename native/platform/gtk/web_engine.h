// The web engine's shared pieces: the web contexts of the views and the
// schemes they serve from inside the application.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.h"
#include "platform/window_layer.h"

namespace zt::gtk {

// The network process's memory limit, set once before the first context
// (the engine hands it to the network process when that starts).
void set_network_memory_limit(const EngineTuning& tuning);
// A persistent set of browsing data (`data_dir`, `cache_dir`) with the
// engine's memory settings and cache model: the profile's own, shared by
// the shell's view and every view of the default container, or one
// container's (core/containers.h).
GObjectPtr<WebKitWebContext> make_web_context(const EngineTuning& tuning, const char* data_dir, const char* cache_dir);

// Settings of a view: the shell's (with its user agent) or the pages'.
GObjectPtr<WebKitSettings> make_shell_settings(const std::string& user_agent);
GObjectPtr<WebKitSettings> make_page_settings();

struct SchemeEntry {
  std::string scheme;
  SchemeHandler handler;
  // The application's own pages are served to the shell's view alone: a page
  // in a child view must never load them, or it would share the shell's
  // origin and with it the user's stored board.
  bool main_view_only = false;
  WebKitWebView* const* shell = nullptr;  // where the layer keeps the shell's view
};
// Registers each scheme with `context` as secure and CORS-enabled; the
// entries live as long as the context.
void register_schemes(WebKitWebContext* context, const std::vector<std::unique_ptr<SchemeEntry>>& entries);

}  // namespace zt::gtk
