// The bridge's HTTP transport. BridgeServer (bridge/server.h) uses it with the
// fixed address and the application's event bus; tests and the benchmark driver
// use it with their own port and sinks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/config.h"

namespace zt::bridge {

using zt::kBridgePort;

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = kBridgePort;  // 0 picks a free port (tests)
  // A request whose head is larger is answered 400 and its connection closed.
  std::size_t header_limit = 16 * 1024;
  // A larger body counts as unreadable: 400 on an admitted route.
  std::size_t body_limit = 16 * 1024 * 1024;
  // Time allowed for a request head to arrive complete, counted from when the
  // connection starts waiting for it (its accept, or the answer before it on a
  // kept-alive connection). Bytes trickling in do not extend it. It is also
  // how long an idle kept-alive connection stays open.
  std::chrono::milliseconds head_timeout{3'000};
  // Time allowed for the body of an admitted request, once its head is in.
  std::chrono::milliseconds body_timeout{10'000};
  std::chrono::milliseconds write_timeout{10'000};
  // Open connections at most. A client arriving when all are taken gets the
  // slot of the connection that has waited longest for a complete head;
  // failing that, of the one lingering longest after its last answer; failing
  // that, of the one that has waited longest for its body; failing that
  // (every connection is writing an answer), it is closed at once. New
  // clients never queue behind stalled ones.
  std::size_t max_connections = 64;
};

using EmitFn = std::function<void(std::string_view event, std::string_view payload)>;
using LineFn = std::function<void(std::string_view line)>;

// One bridge server. All network work and the routing run on the thread that
// calls run(), so requests are routed strictly one after another while slow
// clients never hold up the others.
class HttpServer {
 public:
  HttpServer(ServerOptions options, EmitFn emit, LineFn line);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens, then writes the status line: the listening line on
  // success, "Error iniciando servidor HTTP: <error>" on failure.
  bool bind();
  // The bound port (useful with port 0); 0 before a successful bind().
  std::uint16_t port() const;
  // Serves until the listener fails or stop() is called. Needs bind().
  void run(std::string token);
  // Stops the server: no more accepting (the port is released, later
  // connects are refused), every open connection is closed, and run()
  // returns, so the thread running it can be joined. Safe from any thread,
  // more than once, before run() (which then returns at once), and on a
  // server that never bound (bind() then refuses to bind).
  void stop();
  // Connections open at this moment. Safe from any thread.
  std::size_t connection_count() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace zt::bridge
