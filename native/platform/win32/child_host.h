// The child host window of one child web view on Windows: a plain child
// HWND of the main window that the web view's controller fills. Placing,
// clipping, raising and turning input off are done on this window, so they
// hold whatever the web view inside it draws.
#pragma once

#include <windows.h>

#include "core/host_ops.h"
#include "core/result.h"

namespace zt::win32 {

// In the parent's client area, in physical pixels.
struct HostRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class ChildHostWindow {
 public:
  // A visible child of `parent` at `bounds`, above its siblings.
  static Result<ChildHostWindow> create(HWND parent, HostRect bounds);

  ChildHostWindow(ChildHostWindow&& other) noexcept;
  ChildHostWindow& operator=(ChildHostWindow&& other) noexcept;
  ChildHostWindow(const ChildHostWindow&) = delete;
  ChildHostWindow& operator=(const ChildHostWindow&) = delete;
  ~ChildHostWindow();  // destroys the window

  HWND hwnd() const { return m_hwnd; }

  void move(HostRect bounds);
  // The window region from the clip request, in the window's own pixels and
  // bounded by its size (see core/clip_region.h); a request that disables
  // the clip shows the window whole. The window owns the region it is given.
  void set_clip(const ClipRequest& clip);
  // Above every sibling (the shell's view and the other child views).
  void raise();
  // A window with input off (disabled) takes no mouse or keyboard input, so
  // the shell's overlay over the panel gets the clicks meanwhile.
  void set_input(bool enabled);

 private:
  explicit ChildHostWindow(HWND hwnd) : m_hwnd(hwnd) {}
  HWND m_hwnd = nullptr;
};

}  // namespace zt::win32
