// The window and web-view layer: one main window showing the shell document,
// child web views laid over it, the command bridge and the event bus. The
// application and the native commands use only this interface; each platform
// supplies a backend (GTK 3 + WebKitGTK 4.1 on Linux).
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/config.h"
#include "core/event_bus.h"
#include "core/result.h"
#include "core/shell_channel.h"

namespace zt {

class Updater;

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

struct SchemeRequest {
  std::string uri;
  std::string path;  // without the leading "/"
  std::string method;
};

struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;
// One line per web-view event (drag and drop over the shell).
using WebviewEventLog = std::function<void(const std::string& label, const std::string& event)>;
using SetupFn = std::function<Result<void>(AppHandle)>;
// Runs one native command (normally dispatch_command over host_ops()).
using CommandDispatcher = CommandDispatch;

// How the web engine spends memory. Zero leaves a value to the engine.
struct EngineTuning {
  enum class CacheModel { DocumentViewer, DocumentBrowser, WebBrowser };
  CacheModel cache_model = CacheModel::WebBrowser;
  // Every web process: the limit in MiB past which it releases caches, and
  // the fractions of it at which it starts (conservative) and insists (strict).
  unsigned web_memory_limit_mib = 0;
  double web_conservative_threshold = 0;
  double web_strict_threshold = 0;
  // The network process: its memory limit in MiB.
  unsigned network_memory_limit_mib = 0;
};

// The backend's native web view object (WebKitWebView* on GTK).
using NativeView = void;
using MainThreadFn = std::function<void(NativeView*)>;

// What a backend implements, in three layers of one interface, each method
// declared once:
//  - HostOps (core/host_ops.h): what the native commands do to web views
//    (scripts, clip, raise, input, hooks, history, zoom) and to the desktop
//    (open an address, show a file), and the event bus's emit;
//  - WindowPrimitives (core/shell_channel.h): what the shell's channel does
//    beyond the commands: child web views' life, place and session state,
//    the start plan, the lifted panel and the updater's steps;
//  - WindowLayer, below: the registrations, the event loop and what the
//    application and the tests reach natively.
// The protocol itself stays in the core: the shell's messages are decoded by
// handle_shell_message and handle_page_message (core/shell_channel.h), what
// the shell hears is built by core/shell_notices.h, and the shell's half is
// core/host_api.js, which the backend injects into the shell's view. The
// backend moves texts in and out, and reports what happens to its views.
//
// Threads: every method runs on the main thread (where the loop runs and
// the shell's calls and commands arrive), except app_handle()'s handle,
// which other threads may use.
class WindowLayer : public WindowPrimitives {
 public:
  // --- Registrations, before run() ----------------------------------------
  virtual void register_scheme(std::string scheme, SchemeHandler handler) = 0;
  virtual void set_webview_event_log(WebviewEventLog log) = 0;
  virtual void set_setup(SetupFn setup) = 0;
  virtual void set_command_dispatcher(CommandDispatcher dispatcher) = 0;
  // The updater behind the shell's updater.check(); none: never an update.
  virtual void set_updater(std::shared_ptr<Updater> updater) = 0;
  // The engine's memory settings; the defaults when never called.
  virtual void set_engine_tuning(EngineTuning tuning) = 0;

  // Creates the main window with the shell document once the loop is ready,
  // calls the setup step, and runs the event loop on the calling thread until
  // the main window closes. Answers an error when the window cannot be made.
  virtual Result<void> run(const AppConfig& config) = 0;
  // The first half of run(): builds the main window and calls the setup step,
  // leaving the event loop to the caller (tests iterate it themselves).
  virtual Result<void> start(const AppConfig& config) = 0;
  // Closes the main window, which ends the event loop.
  virtual void quit() = 0;

  // --- Native side ---------------------------------------------------------
  // Copyable to other threads; emits through the event bus.
  virtual AppHandle app_handle() = 0;
  // Runs fn at once with the web view's native object (child views and the
  // shell's own, "main"); refused after the loop ended. A label that names
  // no web view makes it a no-op.
  virtual Result<void> run_on_main(std::string label, MainThreadFn fn) = 0;
  // Where a child web view is, in logical pixels of the main window.
  virtual std::optional<Rect> webview_rect(const std::string& label) const = 0;

  // The commands' view of this layer.
  HostOps& host_ops() { return *this; }
};

std::unique_ptr<WindowLayer> create_window_layer();

}  // namespace zt
