#include "bridge/http_server.h"

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bridge/request_head.h"
#include "core/bridge_routing.h"

namespace zt::bridge {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

// After a final answer on a connection that will not be reused, the client's
// unread bytes are swallowed for a little while before closing, so that the
// close does not turn into a reset that makes the client lose the answer.
constexpr std::chrono::milliseconds kLingerTime{2000};
constexpr std::size_t kLingerBytes = 1024 * 1024;
// Pause before accepting again after a transient failure (out of descriptors).
constexpr std::chrono::milliseconds kAcceptRetry{200};
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

struct SharedState {
  ServerOptions options;
  EmitFn emit;
  LineFn line;
  std::string token;
  std::size_t open_connections = 0;
  // Called whenever a connection ends; cleared when the server goes away.
  std::function<void()> on_connection_closed;
};

// A malformed or oversized request, as opposed to a client that went away.
bool is_parse_error(const beast::error_code& ec) {
  static const auto& http_category = http::make_error_code(http::error::bad_target).category();
  return ec.category() == http_category && ec != http::error::end_of_stream &&
         ec != http::error::partial_message;
}

bool is_transient_accept_error(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space ||
         ec == net::error::no_memory || ec == net::error::connection_aborted ||
         ec == boost::system::errc::too_many_files_open_in_system;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<SharedState> state)
      : m_stream(std::move(socket)), m_state(std::move(state)) {}

  ~Session() {
    --m_state->open_connections;
    if (m_state->on_connection_closed) m_state->on_connection_closed();
  }

  void start() { read_head(); }

 private:
  const ServerOptions& options() const { return m_state->options; }

  void read_head() {
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(options().header_limit));
    // The real body limit is set once the head has been routed (see on_head).
    // Not boost::none: this Beast version reads "no limit" as "exceeded".
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_admitted.reset();
    m_stream.expires_after(options().read_timeout);
    http::async_read_header(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    if (ec) {
      if (is_parse_error(ec)) return send(Response{400, {}, {}}, false);
      return close();
    }
    const auto& request = m_parser->get();
    RequestHead head = make_request_head(request, m_headers);
    HeadDecision decision = route_head(head, m_state->token);
    if (auto* answer = std::get_if<Response>(&decision)) {
      // A refused body is never read; the connection then cannot be reused.
      return send(std::move(*answer), can_keep_alive());
    }
    m_admitted = std::move(std::get<Admitted>(decision));
    if (m_parser->is_done()) return finish(std::string_view());
    if (auto length = m_parser->content_length(); length && *length > options().body_limit) {
      return finish(std::nullopt);
    }
    m_parser->body_limit(options().body_limit);
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      net::async_write(m_stream, net::buffer(kContinue.data(), kContinue.size()),
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec) return self->close();
                         self->read_body();
                       });
      return;
    }
    read_body();
  }

  void read_body() {
    http::async_read(
        m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    if (ec) {
      if (is_parse_error(ec)) return finish(std::nullopt);
      return close();
    }
    finish(std::string_view(m_parser->get().body()));
  }

  void finish(std::optional<std::string_view> body) {
    Outcome outcome = complete(*m_admitted, body);
    act(outcome.action);
    send(std::move(outcome.response), can_keep_alive());
  }

  void act(const Action& action) {
    switch (action.kind) {
      case Action::Kind::kNone:
        break;
      case Action::Kind::kEmit:
        m_state->emit(action.event, action.text);
        break;
      case Action::Kind::kWriteLine:
        m_state->line(action.text);
        break;
    }
  }

  bool can_keep_alive() const { return m_parser->is_done() && m_parser->get().keep_alive(); }

  void send(Response answer, bool keep_alive) {
    unsigned version = m_parser->is_header_done() ? m_parser->get().version() : 11;
    m_response.emplace(static_cast<http::status>(answer.status), version);
    for (auto& [name, value] : answer.headers) m_response->insert(name, value);
    m_response->body() = std::move(answer.body);
    m_response->keep_alive(keep_alive);
    m_response->prepare_payload();
    m_stream.expires_after(options().write_timeout);
    http::async_write(m_stream, *m_response,
                      [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                        if (ec) return self->close();
                        if (!keep_alive) return self->linger_then_close();
                        self->read_head();
                      });
  }

  void linger_then_close() {
    beast::error_code ec;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    m_stream.expires_after(
        std::min<std::chrono::milliseconds>(kLingerTime, options().read_timeout));
    drain();
  }

  void drain() {
    m_stream.async_read_some(net::buffer(m_discard),
                             [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                               self->m_drained += n;
                               if (ec || self->m_drained > kLingerBytes) return self->close();
                               self->drain();
                             });
  }

  void close() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    m_stream.close();
  }

  beast::tcp_stream m_stream;
  std::shared_ptr<SharedState> m_state;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  std::vector<Header> m_headers;
  std::optional<Admitted> m_admitted;
  std::optional<http::response<http::string_body>> m_response;
  std::array<char, 4096> m_discard{};
  std::size_t m_drained = 0;
};

}  // namespace

struct HttpServer::Impl {
  // Declared first so that it goes last: destroying it destroys the pending
  // handlers, and with them the sessions.
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer retry_timer{io};
  std::shared_ptr<SharedState> state;
  bool accept_paused = false;

  void accept() {
    if (state->open_connections >= state->options.max_connections) {
      accept_paused = true;
      return;
    }
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) return on_accept_error(ec);
      ++state->open_connections;
      std::make_shared<Session>(std::move(socket), state)->start();
      accept();
    });
  }

  void on_accept_error(const beast::error_code& ec) {
    if (ec == net::error::operation_aborted) return;
    if (is_transient_accept_error(ec)) {
      retry_timer.expires_after(kAcceptRetry);
      retry_timer.async_wait([this](beast::error_code timer_ec) {
        if (!timer_ec) accept();
      });
      return;
    }
    // The listener is broken: stop taking connections; run() returns once
    // the open ones are done.
    beast::error_code ignored;
    acceptor.close(ignored);
  }

  void on_connection_closed() {
    if (accept_paused && acceptor.is_open() &&
        state->open_connections < state->options.max_connections) {
      accept_paused = false;
      accept();
    }
  }
};

HttpServer::HttpServer(ServerOptions options, EmitFn emit, LineFn line)
    : m_impl(std::make_unique<Impl>()) {
  m_impl->state = std::make_shared<SharedState>(
      SharedState{std::move(options), std::move(emit), std::move(line), {}, 0, {}});
  m_impl->state->on_connection_closed = [impl = m_impl.get()] { impl->on_connection_closed(); };
}

HttpServer::~HttpServer() {
  // Sessions still alive die with the io_context; they must not call back.
  m_impl->state->on_connection_closed = nullptr;
}

bool HttpServer::bind() {
  const ServerOptions& options = m_impl->state->options;
  beast::error_code ec;
  tcp::acceptor& acceptor = m_impl->acceptor;
  net::ip::address address = net::ip::make_address(options.address, ec);
  tcp::endpoint endpoint{address, options.port};
  if (!ec) acceptor.open(endpoint.protocol(), ec);
  // Lets a new run take the port while the previous run's connections are in
  // TIME_WAIT; a socket that is still listening keeps it on Linux.
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    m_impl->state->line("Error iniciando servidor HTTP: " + ec.message());
    return false;
  }
  m_impl->state->line("Servidor local escuchando en el puerto " + std::to_string(port()) +
                      " para pestañas de Chrome");
  return true;
}

std::uint16_t HttpServer::port() const {
  beast::error_code ec;
  if (!m_impl->acceptor.is_open()) return 0;
  tcp::endpoint endpoint = m_impl->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

void HttpServer::run(std::string token) {
  if (!m_impl->acceptor.is_open()) return;
  m_impl->state->token = std::move(token);
  m_impl->accept();
  while (true) {
    try {
      m_impl->io.run();
      return;
    } catch (...) {
      // A failing sink only loses its own request; the server goes on.
    }
  }
}

void HttpServer::stop() { m_impl->io.stop(); }

}  // namespace zt::bridge
