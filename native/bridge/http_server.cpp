#include "bridge/http_server.h"

#if !defined(_WIN32)
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <limits>
#include <map>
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

class Session;

// How a connection that holds a slot is waiting; a new client that finds
// every slot taken gets the slot of the lowest rank that has waited longest.
enum class WaitRank {
  kHead = 0,    // for a request head (a new or an idle kept-alive connection)
  kLinger = 1,  // answered, swallowing the client's last bytes before closing
  kBody = 2,    // for the body of an admitted request
};
// Rank, then the order in which the waits began.
using WaitKey = std::pair<WaitRank, std::uint64_t>;

// Everything the sessions and the server share. Touched only on the thread
// that runs the server, except open_connections, which others may read.
struct SharedState {
  ServerOptions options;
  EmitFn emit;
  LineFn line;
  std::string token;
  std::atomic<std::size_t> open_connections{0};
  std::uint64_t next_id = 0;
  std::map<std::uint64_t, std::weak_ptr<Session>> sessions;
  std::map<WaitKey, std::weak_ptr<Session>> waiting;
};

// A malformed or oversized request, as opposed to a client that went away.
bool is_parse_error(const beast::error_code& ec) {
  static const auto& http_category = http::make_error_code(http::error::bad_target).category();
  return ec.category() == http_category && ec != http::error::end_of_stream && ec != http::error::partial_message;
}

bool is_transient_accept_error(const beast::error_code& ec) {
  return ec == net::error::no_descriptors || ec == net::error::no_buffer_space || ec == net::error::no_memory ||
         ec == net::error::connection_aborted || ec == boost::system::errc::too_many_files_open_in_system;
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<SharedState> state)
      : m_stream(std::move(socket)), m_state(std::move(state)), m_id(m_state->next_id++) {
    ++m_state->open_connections;
  }

  ~Session() {
    end_wait();
    m_state->sessions.erase(m_id);
    --m_state->open_connections;
  }

  void start() {
    m_state->sessions.emplace(m_id, weak_from_this());
    read_head();
  }

  // Ends the connection; its pending operation then completes with an error
  // and the session goes away.
  void close() {
    end_wait();
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    m_stream.close();
  }

 private:
  const ServerOptions& options() const { return m_state->options; }

  void begin_wait(WaitRank rank) {
    end_wait();
    m_wait_key = WaitKey{rank, m_state->next_id++};
    m_state->waiting.emplace(*m_wait_key, weak_from_this());
  }

  void end_wait() {
    if (m_wait_key) m_state->waiting.erase(*m_wait_key);
    m_wait_key.reset();
  }

  void read_head() {
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(options().header_limit));
    // The real body limit is set once the head has been routed (see on_head).
    // Not boost::none: this Beast version reads "no limit" as "exceeded".
    m_parser->body_limit(std::numeric_limits<std::uint64_t>::max());
    m_admitted.reset();
    // One deadline for the whole head: a trickle of bytes does not move it.
    m_stream.expires_after(options().head_timeout);
    begin_wait(WaitRank::kHead);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    end_wait();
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
      m_stream.expires_after(options().write_timeout);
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
    m_stream.expires_after(options().body_timeout);
    begin_wait(WaitRank::kBody);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_body(ec); });
  }

  void on_body(beast::error_code ec) {
    end_wait();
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
      case Action::Kind::kNone: break;
      case Action::Kind::kEmit: m_state->emit(action.event, action.text); break;
      case Action::Kind::kWriteLine: m_state->line(action.text); break;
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
    m_stream.expires_after(std::min<std::chrono::milliseconds>(kLingerTime, options().head_timeout));
    begin_wait(WaitRank::kLinger);
    drain();
  }

  void drain() {
    m_stream.async_read_some(net::buffer(m_discard), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->m_drained += n;
      if (ec || self->m_drained > kLingerBytes) return self->close();
      self->drain();
    });
  }

  beast::tcp_stream m_stream;
  std::shared_ptr<SharedState> m_state;
  const std::uint64_t m_id;
  std::optional<WaitKey> m_wait_key;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  std::vector<Header> m_headers;
  std::optional<Admitted> m_admitted;
  std::optional<http::response<http::string_body>> m_response;
  std::array<char, 4096> m_discard{};
  std::size_t m_drained = 0;
};

}  // namespace

#if !defined(_WIN32)
// Errors after which accept() is simply tried again: on Linux a connection
// that failed while it waited in the queue is reported by accept() itself.
bool is_retry_accept_errno(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR || err == ENETDOWN || err == EPROTO ||
         err == ENOPROTOOPT || err == EHOSTDOWN || err == ENONET || err == EHOSTUNREACH || err == EOPNOTSUPP ||
         err == ENETUNREACH;
}
#endif

struct HttpServer::Impl {
  // Declared first so that it goes last: destroying it destroys the pending
  // handlers, and with them the sessions.
  net::io_context io{1};
  tcp::acceptor acceptor{io};
  net::steady_timer retry_timer{io};
  std::shared_ptr<SharedState> state;
  std::atomic<bool> stop_requested{false};

#if defined(_WIN32)
  // Windows: the sockets are kept out of the child processes (the web
  // engine's) by marking their handles not inheritable as soon as they exist.
  static void keep_from_children(SOCKET handle) {
    SetHandleInformation(reinterpret_cast<HANDLE>(handle), HANDLE_FLAG_INHERIT, 0);
  }

  beast::error_code open_listener(const tcp::endpoint& endpoint) {
    beast::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (ec) return ec;
    keep_from_children(acceptor.native_handle());
    return ec;
  }

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec) {
        // A connection that failed while it waited in the queue.
        if (ec == net::error::connection_aborted || ec == net::error::connection_reset) return accept();
        return on_accept_error(ec);
      }
      keep_from_children(socket.native_handle());
#else
  // Every descriptor is opened close-on-exec, atomically: the application
  // starts child processes (the web engine's) from other threads at any
  // time, and a listening or accepted socket inherited by one of them would
  // let it take the bridge's requests and keep the port bound.
  beast::error_code open_listener(const tcp::endpoint& endpoint) {
    int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return {errno, boost::system::system_category()};
    beast::error_code ec;
    acceptor.assign(endpoint.protocol(), fd, ec);
    if (ec) {
      ::close(fd);
      return ec;
    }
    acceptor.non_blocking(true, ec);
    return ec;
  }

  void accept() {
    // Asio's own accept gives a descriptor without close-on-exec, so the
    // listener is only waited on here, and accept4() takes the connection.
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
      if (ec) return on_accept_error(ec);
      int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        int err = errno;
        if (is_retry_accept_errno(err)) return accept();
        return on_accept_error({err, boost::system::system_category()});
      }
      tcp::socket socket(io);
      socket.assign(acceptor.local_endpoint(ec).protocol(), fd, ec);
      if (ec) {
        ::close(fd);
        return accept();
      }
#endif
      if (state->open_connections >= state->options.max_connections && !free_a_slot()) {
        // Every connection is busy writing an answer: this one cannot wait.
        beast::error_code ignored;
        socket.close(ignored);
        return accept();
      }
      std::make_shared<Session>(std::move(socket), state)->start();
      accept();
    });
  }

  // Closes the connection that has waited longest in the lowest rank.
  bool free_a_slot() {
    while (!state->waiting.empty()) {
      auto oldest = state->waiting.begin();
      std::shared_ptr<Session> session = oldest->second.lock();
      state->waiting.erase(oldest);
      if (session) {
        session->close();
        return true;
      }
    }
    return false;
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

  // Runs on the server's thread.
  void shut_down() {
    beast::error_code ignored;
    acceptor.close(ignored);
    retry_timer.cancel();
    std::vector<std::shared_ptr<Session>> open;
    for (auto& [id, weak] : state->sessions) {
      if (auto session = weak.lock()) open.push_back(std::move(session));
    }
    for (auto& session : open) session->close();
    io.stop();
  }
};

HttpServer::HttpServer(ServerOptions options, EmitFn emit, LineFn line) : m_impl(std::make_unique<Impl>()) {
  m_impl->state = std::make_shared<SharedState>();
  m_impl->state->options = std::move(options);
  m_impl->state->emit = std::move(emit);
  m_impl->state->line = std::move(line);
}

HttpServer::~HttpServer() = default;

bool HttpServer::bind() {
  if (m_impl->stop_requested) return false;
  const ServerOptions& options = m_impl->state->options;
  beast::error_code ec;
  tcp::acceptor& acceptor = m_impl->acceptor;
  net::ip::address address = net::ip::make_address(options.address, ec);
  tcp::endpoint endpoint{address, options.port};
  if (!ec) ec = m_impl->open_listener(endpoint);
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
  m_impl->state->line("Servidor local escuchando en el puerto " + std::to_string(port()) + " para pestañas de Chrome");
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

void HttpServer::stop() {
  if (m_impl->stop_requested.exchange(true)) return;
  // Queued before anything run() may still start, so it is the first thing
  // run() does if it has not started yet.
  net::post(m_impl->io, [impl = m_impl.get()] { impl->shut_down(); });
}

std::size_t HttpServer::connection_count() const { return m_impl->state->open_connections; }

}  // namespace zt::bridge
