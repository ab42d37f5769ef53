// The bridge's HTTP transport. run_bridge_server() uses it with the fixed
// address and the application's event bus; tests and the benchmark driver use
// it with their own port and sinks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zt::bridge {

inline constexpr std::uint16_t kBridgePort = 14233;

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = kBridgePort;  // 0 picks a free port (tests)
  // A request whose head is larger is answered 400 and its connection closed.
  std::size_t header_limit = 16 * 1024;
  // A larger body counts as unreadable: 400 on an admitted route.
  std::size_t body_limit = 16 * 1024 * 1024;
  // Time allowed for one whole request (head and body) to arrive, which also
  // bounds how long an idle kept-alive connection stays open.
  std::chrono::milliseconds read_timeout{10'000};
  std::chrono::milliseconds write_timeout{10'000};
  // Open connections at most; further clients wait in the listen backlog.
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
  // Makes run() return soon. Safe from any thread.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace zt::bridge
