/*
 * Wraps one native child window in a move-only owner: the handle is destroyed with the object or
 * when another is moved in, and a moved-from object holds null. Creation registers the shared
 * window class on first use, then makes the window and raises it. The later calls act on the
 * handle directly, so they are meant for an object that still owns its window. DestroyWindow works
 * only on the thread that created the window, so the object has to end there.
 */
#include "platform/win32/child_host.h"

#include <string>
#include <utility>

#include "core/clip_region.h"

namespace zt::win32 {

namespace {

constexpr wchar_t kClassName[] = L"ZentileChildHost";

// The controller inside resizes itself with the window; the host window
// draws nothing of its own.
LRESULT CALLBACK child_host_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // A nonzero answer says the background is already erased, which avoids a flash before the web
  // view paints.
  if (message == WM_ERASEBKGND) return 1;
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

bool register_class() {
  // The static initialiser runs once and its result is kept, so a failed registration is not tried
  // again. A class that already exists counts as success.
  static const bool registered = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = child_host_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

Result<ChildHostWindow> ChildHostWindow::create(HWND parent, HostRect bounds) {
  if (!register_class()) return make_error("cannot register the child view window class");
  // WS_CLIPSIBLINGS: overlapping child views paint in their stacking order.
  HWND hwnd =
      CreateWindowExW(0, kClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, bounds.x, bounds.y,
                      bounds.width, bounds.height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!hwnd) return make_error("cannot create a child view window: error " + std::to_string(GetLastError()));
  ChildHostWindow window(hwnd);
  window.raise();
  return window;
}

ChildHostWindow::ChildHostWindow(ChildHostWindow&& other) noexcept : m_hwnd(std::exchange(other.m_hwnd, nullptr)) {}

ChildHostWindow& ChildHostWindow::operator=(ChildHostWindow&& other) noexcept {
  if (this != &other) {
    if (m_hwnd) DestroyWindow(m_hwnd);
    m_hwnd = std::exchange(other.m_hwnd, nullptr);
  }
  return *this;
}

ChildHostWindow::~ChildHostWindow() {
  if (m_hwnd) DestroyWindow(m_hwnd);
}

void ChildHostWindow::move(HostRect bounds) {
  // SWP_NOZORDER makes the null insert-after handle ignored, so a move keeps the stacking order.
  SetWindowPos(m_hwnd, nullptr, bounds.x, bounds.y, bounds.width, bounds.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ChildHostWindow::set_clip(const ClipRequest& clip) {
  RECT client{};
  // A client rectangle starts at 0,0, so right and bottom are the width and height. The region is
  // computed from the size at this moment and does not follow a later resize.
  GetClientRect(m_hwnd, &client);
  std::optional<RegionPtr> region = build_clip_region(clip, ViewBounds{client.right, client.bottom});
  if (!region) {
    // A null region removes any earlier clip.
    SetWindowRgn(m_hwnd, nullptr, TRUE);
    return;
  }
  // On success the system owns the region and frees it.
  if (SetWindowRgn(m_hwnd, region->get(), TRUE) != 0) static_cast<void>(region->release());
}

// Raising does not activate the window, so the keyboard focus stays where it was.
void ChildHostWindow::raise() { SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

void ChildHostWindow::set_input(bool enabled) { EnableWindow(m_hwnd, enabled ? TRUE : FALSE); }

}  // namespace zt::win32
