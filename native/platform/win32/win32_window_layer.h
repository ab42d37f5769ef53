// Win32 + WebView2 backend of the window and web-view layer.
//
// Arrangement: one top-level main window whose client area the shell's
// WebView2 fills (win32/shell_webview.h); every child web view is a WebView2
// controller filling its own child host window (win32/child_webview.h,
// win32/child_host.h), a sibling laid over the shell's view, which is placed,
// clipped, raised and switched off as a window.
//
// The shell channel over WebView2: the shell's script (core/host_api.js)
// posts each call as the string {"call": n, "message": text}; the layer
// answers with PostWebMessageAsJson {"zentile": "answer", "call": n, "ok":
// true, "value": text} or {..., "ok": false, "error": text}, and sends each
// notice of core/shell_notices.h as {"zentile": "notice", "kind", "a", "b"}.
// Work from other threads reaches the main thread as a message posted to the
// main window.
#pragma once

#include <windows.h>

#include <memory>
#include <string_view>

#include "platform/win32/shell_webview.h"
#include "platform/window_layer.h"

namespace zt::win32 {

// The application's origin on Windows: the shell's files are served to the
// shell's view under it (WebView2 loads no scheme of our own without more
// setup), and no site on the network has it (.invalid never resolves).
inline constexpr std::wstring_view kWindowsAppOrigin = L"https://app.zentile.invalid";

// The window-message number under which posted work arrives.
inline constexpr UINT kRunPostedWork = WM_APP + 1;

class Win32WindowLayer : public WindowLayer {
 public:
  // The main window; null before start() and after it closed.
  virtual HWND main_window() const = 0;
  // The host window of a child web view; null for a label that names none.
  virtual HWND host_window(std::string_view label) const = 0;
};

// A layer whose WebView2 environment comes from `create_environment` (the
// loader's CreateCoreWebView2EnvironmentWithOptions, or a test's fake).
std::unique_ptr<Win32WindowLayer> make_win32_window_layer(CreateEnvironmentFn create_environment);

}  // namespace zt::win32
