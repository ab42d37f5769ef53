// Start-up wiring: what the application registers with the window layer.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "core/config.h"
#include "platform/window_layer.h"

namespace zt {

// The 32 x 32 RGBA window icon built into the executable.
std::span<const std::uint8_t> window_icon_rgba();

// Serves the embedded shell under the application's origin: index.html gets a
// fresh script nonce and the content-security policy on every load.
SchemeResponse serve_shell_file(const AppConfig& config, const SchemeRequest& request);
// Every zt-popup request: 204 with an empty body and no headers of our own.
SchemeResponse serve_popup(const SchemeRequest& request);

// What the application runs beside the window layer: the bridge server, made
// by the setup step. stop() stops it and joins its thread (also done when the
// last reference goes, which the layer's setup step holds).
class AppServices {
 public:
  virtual ~AppServices() = default;
  virtual void stop() = 0;
  // The bridge's bound port; 0 before setup or when the bind failed.
  virtual std::uint16_t bridge_port() const = 0;
};

// Registers, in order: the zt-popup scheme (and the shell's own scheme), the
// web-view event log, the setup step and the command dispatcher.
std::shared_ptr<AppServices> register_application(WindowLayer& layer, const AppConfig& config);

// The whole start-up: configuration, registrations, event loop. Returns the
// process exit status.
int run_application();

}  // namespace zt
