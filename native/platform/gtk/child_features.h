// Per-child-view features applied on the main thread: clip regions, input
// state and the popup/address/download hooks.
#pragma once

#include <cairo.h>
#include <webkit2/webkit2.h>

#include <string>

#include "core/event_bus.h"
#include "core/host_ops.h"

namespace zt::gtk {

// Clip state kept per child view.
struct ChildClip {
  cairo_region_t* region = nullptr;  // null: unclipped
  bool interactive = true;
};

// Prepares a freshly created child view (draw handler, state storage).
void attach_child_features(WebKitWebView* view);
// Replaces the view's clip with the request (or removes it when disabled).
void apply_clip(WebKitWebView* view, const ClipRequest& clip);
// Switches mouse and keyboard input on or off, keeping the clip's input shape.
void apply_interactive(WebKitWebView* view, bool interactive);
// Installs one more independent set of popup, address and download hooks.
void install_hooks(WebKitWebView* view, const std::string& label, const AppHandle& app);
// Context-wide wiring for download hooks, once per web context.
void attach_download_dispatch(WebKitWebContext* context);

}  // namespace zt::gtk
