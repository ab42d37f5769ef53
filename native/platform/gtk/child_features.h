// Per-child-view features applied on the main thread: clip regions, input
// state, the popup/address/download hooks and the pages' narrow channel to
// the host.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "core/clip_region.h"
#include "core/event_bus.h"
#include "core/host_ops.h"

namespace zt::gtk {

// Prepares a freshly created child view: state storage, the draw handler
// that applies its clip, the reports of its downloads (under `label`), and
// (once per content manager) the channel through which the host's own
// scripts in the page's isolated world emit events.
void attach_child_features(WebKitWebView* view, const std::string& label, const AppHandle& app);
// Replaces the view's clip with the request (or removes it when disabled).
// The region limits both what the view shows and where it takes the mouse.
// It is built for a view of `bounds` (device pixels): nothing outside costs.
void apply_clip(WebKitWebView* view, const ClipRequest& clip, ViewBounds bounds);
// The view is being resized to `bounds`: rebuilds its clip for the new size.
void update_clip_bounds(WebKitWebView* view, ViewBounds bounds);
// Switches mouse and keyboard input on or off; input stays within the clip.
void apply_interactive(WebKitWebView* view, bool interactive);
// Installs one more independent set of popup and address hooks.
void install_hooks(WebKitWebView* view, const std::string& label, const AppHandle& app);
// Context-wide wiring for downloads (destination and their reports),
// once per web context.
void attach_download_dispatch(WebKitWebContext* context);

}  // namespace zt::gtk
