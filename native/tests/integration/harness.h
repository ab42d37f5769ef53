// Integration harness: the real window layer with the embedded shell, on the
// X display of the test run (Xvfb in CI). Each test runs in its own process
// (ctest runs them one by one), with its own temporary browsing profile.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/config.h"
#include "platform/window_layer.h"

namespace zt::testing {

// Runs the main loop until pred() holds or the timeout passes; answers pred().
bool wait_until(const std::function<bool()>& pred, int timeout_ms = 15000);
// Runs the main loop for a while (for "nothing else happens" checks).
void pump_for(int ms);

// Runs `body` as an async function in a view's page (world: nullptr = the
// page's own). Answers the JSON text of its value, or the exception's text.
Result<std::string> eval_js(WebKitWebView* view, const std::string& body, const char* world = nullptr,
                            int timeout_ms = 15000);

// Colour of one screen pixel as 0xRRGGBB (root-window coordinates).
std::uint32_t screen_pixel(int x, int y);
// True when the pixel is within `tolerance` per channel of `rgb`.
bool pixel_near(std::uint32_t pixel, std::uint32_t rgb, int tolerance = 8);
// A real pointer click through the X server (xdotool).
void click_screen(int x, int y);
// Runs xdotool with `args` while our own main loop runs until it ends (a
// drag needs the application to answer meanwhile).
void xdotool_async(std::vector<std::string> args);

// A drag source in a window of its own, right of the main window, offering
// `uri_list` (text/uri-list, sent as it stands) to whatever it is dropped on.
class DragSource {
 public:
  explicit DragSource(std::string uri_list);
  ~DragSource();
  DragSource(const DragSource&) = delete;
  DragSource& operator=(const DragSource&) = delete;
  // Whether the window is mapped and ready to be dragged from.
  bool ready() const;
  // A real drag with the X pointer from the source's middle to (x, y) in
  // root-window coordinates, in 12 steps, then the button's release.
  void drag_to(int x, int y);

 private:
  std::string m_uri_list;
  GtkWidget* m_window = nullptr;
  GtkWidget* m_box = nullptr;
};

// A small HTTP server on a loopback address (127.0.0.1 unless told; others
// of 127.0.0.0/8 are sites of their own) answering every GET with one fixed
// page, or with the page registered for its path.
class PageServer {
 public:
  // Makes the whole response (status line, headers, body) of a request
  // (its request line and headers).
  using Responder = std::function<std::string(const std::string& request)>;

  explicit PageServer(std::string address = "127.0.0.1");
  ~PageServer();
  void set_page(const std::string& path, const std::string& content_type, const std::string& body);
  // Answers every request instead of the registered pages.
  void set_responder(Responder responder);
  std::string url(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// The engine's web processes this process started that are still alive.
std::set<int> web_processes();

// Helper processes: a test can re-run this binary as `--zt-phase=<name>` to
// play a part (for example, a first run of the application before a restart).
using PhaseFn = std::function<int()>;
bool register_phase(const std::string& name, PhaseFn fn);
// Runs this binary in a phase with extra environment; answers its exit
// status and fills `out` with its standard output.
int run_phase(const std::string& name, const std::vector<std::string>& env, std::string* out);

class AppTest : public ::testing::Test {
 public:
  void SetUp() override;
  void TearDown() override;

  // Starts the layer with the real embedded shell and waits for the shell's
  // script interface.
  void start_app();
  // The first half of start_app(): the layer runs, the shell document may
  // not have loaded yet. wait_for_shell() is the second half.
  void start_layer();
  void wait_for_shell();
  WindowLayer& layer() { return *m_layer; }
  WebKitWebView* view(const std::string& label);
  // eval_js in the shell's view.
  Result<std::string> shell(const std::string& body, int timeout_ms = 15000);
  // Where a panel's content area is in the shell (window coordinates,
  // rounded); empty when the panel is not there.
  Rect content(const std::string& id);
  // A panel made by the shell as the user's "add" makes one, at x, y on a
  // board in English without auto-arrange or the welcome dialog (`settings`:
  // more script run first, for other settings). Answers its id ("" and a
  // test failure when it could not be made).
  std::string make_panel(const std::string& url, int x, int y, const std::string& settings = "");
  // The label of a panel's current web view ("" while it has none).
  std::string label_of(const std::string& id);
  // Top-left of the main window's client area on the screen.
  std::pair<int, int> window_origin();
  const std::string& profile_dir() const { return m_profile; }

  std::unique_ptr<WindowLayer> m_layer;
  // The bridge of this run, on a free port (never the application's 14233).
  std::shared_ptr<AppServices> m_services;
  std::unique_ptr<AppConfig> m_config;
  std::string m_profile;
  bool m_keep_profile = false;
};

}  // namespace zt::testing
