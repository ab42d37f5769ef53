// The local bridge server: HTTP on 127.0.0.1:14233 for the browser extension's
// tab lists, crop selections posted by page scripts and the shell's log lines.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "bridge/http_server.h"
#include "core/event_bus.h"

namespace zt::bridge {

// The bridge with a thread of its own, which the application stops and joins
// on its way out so that no request reaches the application after that.
class BridgeServer {
 public:
  // Binds (127.0.0.1:14233 unless the options say otherwise) and writes the
  // status line on the calling thread; once bound, serves on a new thread.
  // A failed bind leaves a server that does nothing. `line` receives the
  // status lines and the log route's lines (standard output when empty).
  // Throws std::system_error when the thread cannot be started.
  explicit BridgeServer(AppHandle app, ServerOptions options = {}, LineFn line = {});
  // Stops and joins, as stop() does.
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  bool listening() const { return m_listening; }
  // The bound port; 0 when the bind failed.
  std::uint16_t port() const { return m_port; }

  // Stops accepting (the port is released), closes every open connection,
  // ends the server's loop and joins its thread: when it returns, no bridge
  // code runs any longer and nothing more is emitted through the handle.
  // Safe to call more than once and from several threads, and after a failed
  // bind. Must not be called from the bridge thread (from a sink).
  void stop();

 private:
  HttpServer m_server;
  bool m_listening = false;
  std::uint16_t m_port = 0;
  std::mutex m_stop_mutex;
  std::thread m_thread;
};

}  // namespace zt::bridge
