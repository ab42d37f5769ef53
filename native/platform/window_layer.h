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
#include "core/host_ops.h"
#include "core/result.h"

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
using CommandDispatcher = std::function<Result<nlohmann::json>(std::string_view command, const nlohmann::json& args)>;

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

class WindowLayer {
 public:
  virtual ~WindowLayer() = default;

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
  // The commands' view of this layer.
  virtual HostOps& host_ops() = 0;
  // Runs fn at once with the web view's native object; refused after the loop
  // ended. A label that names no web view makes it a no-op. Main thread only
  // (other threads reach the application through the event bus).
  virtual Result<void> run_on_main(std::string label, MainThreadFn fn) = 0;
  // Main thread only.
  virtual bool has_webview(std::string_view label) const = 0;
  virtual Result<void> evaluate_script(const std::string& label, const std::string& js) = 0;

  // --- Child web views (the shell reaches these through its script interface)
  virtual Result<void> create_webview(const std::string& label, const std::string& url, Rect rect) = 0;
  virtual Result<void> show_webview(const std::string& label) = 0;
  virtual Result<void> hide_webview(const std::string& label) = 0;
  virtual Result<void> close_webview(const std::string& label) = 0;
  // Loads the view's page again; a view whose web process ended gets a new one.
  virtual Result<void> reload_webview(const std::string& label) = 0;
  virtual Result<void> set_webview_position(const std::string& label, int x, int y) = 0;
  virtual Result<void> set_webview_size(const std::string& label, int width, int height) = 0;
  // Where a child web view is, in logical pixels of the main window.
  virtual std::optional<Rect> webview_rect(const std::string& label) const = 0;
  virtual std::vector<std::string> webview_labels() const = 0;
};

std::unique_ptr<WindowLayer> create_window_layer();

// Web-view labels: letters, digits, "-", "/", ":", "_", not empty.
bool is_valid_webview_label(std::string_view label);

}  // namespace zt
