// What the native commands need from the rest of the application: the first
// of the backend's three layers of one interface (HostOps, then
// WindowPrimitives in core/shell_channel.h, then WindowLayer in
// platform/window_layer.h). The GTK window layer implements it for real;
// unit tests use a recording fake.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zt {

using RectList = std::vector<std::array<int, 4>>;    // [x, y, w, h]
using CircleList = std::vector<std::array<int, 3>>;  // [cx, cy, r]

// A clip request in physical pixels relative to the web view's top-left corner.
struct ClipRequest {
  int x = 0, y = 0, w = 0, h = 0, radius = 0;
  std::optional<RectList> holes;
  std::optional<CircleList> round_holes;
  bool enable = true;
};

class HostOps {
 public:
  virtual ~HostOps() = default;

  // Any web view of the application: child views and the shell's own ("main").
  virtual bool has_webview(std::string_view label) const = 0;

  // Each of these runs on the main thread (where commands are dispatched) with
  // the web view's native object; the work itself never reports failure. They
  // fail only once the event loop has ended.
  virtual Result<void> evaluate_script(const std::string& label, const std::string& js) = 0;
  virtual Result<void> set_clip(const std::string& label, ClipRequest clip) = 0;
  virtual Result<void> raise(const std::string& label) = 0;
  // Pointer input on or off, and whether keys may reach the page (never
  // without pointer input).
  virtual Result<void> set_interactive(const std::string& label, bool pointer, bool keyboard) = 0;
  virtual Result<void> install_hooks(const std::string& label) = 0;
  virtual Result<void> navigate_history(const std::string& label, bool back) = 0;
  virtual Result<void> set_zoom(const std::string& label, double factor) = 0;

  // The desktop's URL opener with one already-checked http(s) address.
  virtual Result<void> open_url(const std::string& url) = 0;
  // The file manager, showing an existing regular file selected.
  virtual Result<void> show_in_folder(const std::string& path) = 0;
  // Pages' notifications: the shell's answer for a site in one container
  // ("": the default one; it also answers the site's pages of that container
  // still waiting for one), and under which name a view's notifications
  // reach the desktop, if at all (muted: they do not).
  virtual Result<void> set_notification_permission(const std::string& container, const std::string& site,
                                                   bool allowed) = 0;
  virtual Result<void> set_webview_notifications(const std::string& label, const std::string& name, bool muted) = 0;
  // Deletes a container's browsing data (a valid id, never the default
  // one) and calls `done` once it is gone from memory and disk, at once or
  // later: refused while a child view of it exists; a later view in it
  // starts with none.
  virtual void remove_container(const std::string& id, std::function<void(Result<void>)> done) = 0;
  // The event bus (checks the name).
  virtual Result<void> emit(const std::string& event, const std::string& payload) = 0;
};

}  // namespace zt
