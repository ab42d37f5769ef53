/*
 * Gives the HTTP server its own thread: binding happens on the constructing thread, and serving
 * starts only if it succeeds, with events forwarded to the application handle.
 */
#include "bridge/server.h"

#include "core/output.h"
#include "core/token.h"

namespace zt::bridge {

namespace {

EmitFn emit_to(AppHandle app) {
  return [app = std::move(app)](std::string_view event, std::string_view payload) {
    // The sender is answered "OK" whether or not the event could be queued.
    (void)app.emit(std::string(event), std::string(payload));
  };
}

LineFn line_or_stdout(LineFn line) {
  if (line) return line;
  return [](std::string_view text) { write_line(text); };
}

}  // namespace

BridgeServer::BridgeServer(AppHandle app, ServerOptions options, LineFn line)
    : m_server(std::move(options), emit_to(std::move(app)), line_or_stdout(std::move(line))) {
  m_listening = m_server.bind();
  if (!m_listening) return;
  m_port = m_server.port();
  m_thread = std::thread([this] { m_server.run(bridge_token()); });
}

BridgeServer::~BridgeServer() { stop(); }

void BridgeServer::stop() {
  // A concurrent caller waits here until the join is done, then finds the thread no longer
  // joinable; joining twice would throw.
  std::lock_guard lock(m_stop_mutex);
  m_server.stop();
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace zt::bridge
