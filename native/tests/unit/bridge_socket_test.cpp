// The bridge transport over real sockets on 127.0.0.1, with a port picked by
// the system so that a running application keeps its own.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_server.h"
#include "bridge/server.h"
#include "core/event_bus.h"
#include "core/output.h"
#if !defined(_WIN32)
#include "tests/support/port_holders.h"
#endif

#if !defined(_WIN32)
extern char** environ;
#endif

namespace zt::bridge {
namespace {

// Handed to run() as the token and sent back as the t query parameter by requests to /crop and
// /log. TearDown looks for it in the kept lines, where it must not appear.
constexpr std::string_view kToken = "c0ffee00c0ffee00c0ffee00c0ffee00";

// A plain blocking TCP client. Every receive gives up after a few seconds so
// that a server that never answers fails the test instead of hanging it.
#if defined(_WIN32)
using SocketHandle = SOCKET;
constexpr int kNoSignal = 0;  // Windows raises no signal on a closed peer
void close_socket(SocketHandle s) { ::closesocket(s); }
// Call this straight after the failed recv: a later system call may overwrite the error it reads.
bool reset_by_peer() { return ::WSAGetLastError() == WSAECONNRESET; }
#else
using SocketHandle = int;
// Tests write to connections the server may have closed already. Without this flag such a send
// would raise SIGPIPE and end the whole test program.
constexpr int kNoSignal = MSG_NOSIGNAL;
void close_socket(SocketHandle s) { ::close(s); }
bool reset_by_peer() { return errno == ECONNRESET; }
#endif

// One object is one connection, opened by the constructor and closed by the destructor. The
// reading methods take bytes off the same stream, so their order matters; open_and_quiet() alone
// leaves the stream as it found it.
class Client {
 public:
  explicit Client(std::uint16_t port) {
#if defined(_WIN32)
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    DWORD limit = 5000;
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
#else
    // The descriptor test checks every descriptor opened since its start, this client's too, so
    // this socket must be close-on-exec like the server's.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // When these 5 s pass, recv returns -1 with EAGAIN: read_to_end() turns that into nullopt and
    // closed_without_answer() into false.
    timeval limit{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is kept rather than asserted, because tests of a stopped server expect the
    // connection to fail.
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() {
    close_socket(m_fd);
#if defined(_WIN32)
    ::WSACleanup();
#endif
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return m_connected; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      // send may take only part of the bytes, so the loop goes on with the rest. A failure ends it
      // silently; the tests judge the outcome by what they read afterwards.
      auto n = ::send(m_fd, bytes.data(), static_cast<int>(bytes.size()), kNoSignal);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Everything until the server closes; std::nullopt when it never does.
  std::optional<std::string> read_to_end() {
    std::string all;
    char chunk[4096];
    while (true) {
      auto n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n == 0) return all;
      // A timeout and a reset both end here, and what was read before them is dropped.
      if (n < 0) return std::nullopt;
      all.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // True when the server closed the connection, in order or by a reset,
  // without sending anything; false when it sent bytes or kept it open.
  bool closed_without_answer() {
    // One byte is enough to tell the cases apart: recv gives 1 for any answer, 0 for an orderly
    // close and -1 for a reset or the timeout.
    char c;
    auto n = ::recv(m_fd, &c, 1, 0);
    return n == 0 || (n < 0 && reset_by_peer());
  }

  // True while the connection is open and nothing has arrived on it.
  bool open_and_quiet() {
#if defined(_WIN32)
    // Nothing to read right now: neither a byte nor the end of the stream.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(m_fd, &readable);
    timeval now{0, 0};
    return ::select(0, &readable, nullptr, nullptr, &now) == 0;
#else
    char c;
    // MSG_DONTWAIT answers at once instead of after the 5 s limit, and MSG_PEEK leaves an arrived
    // byte for the next read. A closed connection gives 0 and so counts as not open.
    ssize_t n = ::recv(m_fd, &c, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
#endif
  }

  // Bytes up to and including the first `marker`.
  std::string read_until(std::string_view marker) {
    std::string all;
    // Reading single bytes stops exactly at the marker, so a body or a following answer stays in
    // the socket for the next call. If the stream ends or times out first, the text returned lacks
    // the marker.
    char c;
    while (all.find(marker) == std::string::npos && ::recv(m_fd, &c, 1, 0) == 1) all.push_back(c);
    return all;
  }

 private:
  SocketHandle m_fd{};
  bool m_connected = false;
};

struct Answer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

// Splits the raw stream of one connection into its answers, using the blank line after each head
// and then Content-Length. An answer without that header gets an empty body, which is how an
// interim 100 Continue would appear: as an entry of its own.
std::vector<Answer> parse_answers(std::string_view raw) {
  std::vector<Answer> answers;
  while (!raw.empty()) {
    std::size_t end = raw.find("\r\n\r\n");
    // Bytes with no complete head after them are dropped, so a cut-off head shows up as a missing
    // answer.
    if (end == std::string_view::npos) break;
    Answer a;
    // The two extra characters keep the line break of the last header, so a search for "\r\nName:
    // value\r\n" finds that header too.
    a.head = std::string(raw.substr(0, end + 2));
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
    a.status = std::stoi(a.head.substr(9, 3));
    std::size_t length = 0;
    if (std::size_t at = a.head.find("Content-Length: "); at != std::string::npos) {
      // "Content-Length: " is 16 characters long, and stoul stops by itself at the line break
      // behind the number.
      length = std::stoul(a.head.substr(at + 16));
    }
    a.body = std::string(raw.substr(end + 4, length));
    // A body cut short would put the sum past the end of raw, and remove_prefix is undefined
    // beyond the size; the minimum just empties the view.
    raw.remove_prefix(std::min(raw.size(), end + 4 + length));
    answers.push_back(std::move(a));
  }
  return answers;
}

// `headers` must be empty or end in a line break, because Content-Length follows it directly.
// Connection: close makes the server end the stream after its answer, which read_to_end() waits
// for.
std::string request(std::string_view method, std::string_view target, std::string_view headers, std::string_view body) {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

// Runs an HttpServer on a thread of its own and records what it emits and logs. The recording
// happens on that thread while the test reads on another, so tests use events() and lines(), which
// copy under the lock.
class BridgeSocket : public ::testing::Test {
 protected:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };

  // Binds on the test's thread and only then starts the server thread, so the port is known and
  // accepts connections when this returns. A failed ASSERT here leaves start() but not the test
  // that called it.
  void start(ServerOptions options = {}, LineFn line = {}) {
    // Overrides any port in the given options: 0 lets the system choose a free one, which is read
    // back after bind().
    options.port = 0;
    if (!line) {
      line = [this](std::string_view text) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(text);
      };
    }
    // Listeners run right away on the emitting (bridge) thread.
    m_bus = std::make_shared<EventBus>([](EventBus::Task task) {
      task();
      return true;
    });
    // A single listener for all event names lets a test compare the full list and so notice events
    // it did not expect.
    m_bus->listen(std::string(EventBus::kAllEvents), [this](const std::string& event, const std::string& payload) {
      std::lock_guard lock(m_mutex);
      m_events.push_back(Event{event, payload});
    });
    AppHandle app(m_bus);
    m_server = std::make_unique<HttpServer>(
        options,
        [app](std::string_view event, std::string_view payload) {
          (void)app.emit(std::string(event), std::string(payload));
        },
        std::move(line));
    ASSERT_TRUE(m_server->bind());
    m_port = m_server->port();
    ASSERT_NE(m_port, 0);
    m_thread = std::thread([this] { m_server->run(std::string(kToken)); });
  }

  // Waits, within a generous bound, for the server to hold `count` connections.
  bool wait_for_connections(std::size_t count) {
    // At 1 ms a round this waits at least 20 s before giving up. Polling is needed because
    // connections are accepted and dropped on the server's thread.
    for (int i = 0; i < 20'000; ++i) {
      if (m_server->connection_count() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  void TearDown() override {
    // stop() has to come before the join, since run() would otherwise keep serving. The joinable
    // check covers a start() that failed before it made the thread.
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    for (const std::string& l : lines()) EXPECT_EQ(l.find(kToken), std::string::npos) << l;
  }

  // Sends everything, then reads until the server closes. The last request must therefore lead to
  // a close, by Connection: close or by a refusal; otherwise the read times out and the test
  // fails.
  std::vector<Answer> exchange(std::string_view bytes) {
    Client client(m_port);
    EXPECT_TRUE(client.connected());
    client.send(bytes);
    std::optional<std::string> raw = client.read_to_end();
    EXPECT_TRUE(raw.has_value()) << "the server neither answered nor closed";
    return parse_answers(raw.value_or(""));
  }

  Answer exchange_one(std::string_view bytes) {
    std::vector<Answer> answers = exchange(bytes);
    EXPECT_EQ(answers.size(), 1u);
    // EXPECT does not stop the test, so an empty list needs this fallback; its status 0 then fails
    // the caller's check as well.
    return answers.empty() ? Answer{} : answers.front();
  }

  std::vector<Event> events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

  std::string token_query() const { return "?t=" + std::string(kToken); }

  std::shared_ptr<EventBus> m_bus;
  std::unique_ptr<HttpServer> m_server;
  std::thread m_thread;
  std::uint16_t m_port = 0;
  // Guards m_events and m_lines.
  std::mutex m_mutex;
  std::vector<Event> m_events;
  std::vector<std::string> m_lines;
};

TEST_F(BridgeSocket, WritesTheListeningLineWithItsPort) {
  start();
  // Nothing here waits for the server thread, so the line has to be written by the time bind()
  // returns.
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines().front(),
            "Servidor local escuchando en el puerto " + std::to_string(m_port) + " para pestañas de Chrome");
}

TEST_F(BridgeSocket, TabsBodyReachesTheListenerByteForByte) {
  start();
  // The literal is split after \xB1 because the following "a" is a hex digit and would be read as
  // part of the escape. The line break and two spaces at the end would reveal a body that was
  // trimmed or parsed and written anew.
  const std::string body =
      "[{\"url\":\"https://a.example/?q=1&t=2\",\"title\":\"Pesta\xC3\xB1"
      "a \xE2\x9C\x93\","
      "\"favIconUrl\":\"\"}]\r\n  ";
  Answer a = exchange_one(request("POST", "/tabs", "Host: 127.0.0.1\r\n", body));
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(a.head.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << a.head;
  EXPECT_NE(a.head.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos);
  EXPECT_EQ(a.body, "OK");
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", body}}));
}

TEST_F(BridgeSocket, RefusalsCarryNoAccessControlHeadersAndEmitNothing) {
  start();
  struct Row {
    const char* why;
    std::string bytes;
    int status;
  };
  // The crop row has the right token and a local host, so only its body can cause the 400:
  // \xC0\xAF is an overlong form that UTF-8 forbids. The foreign host row likewise carries a valid
  // token, which must not outweigh the host.
  const std::vector<Row> rows = {
      {"web origin on tabs", request("POST", "/tabs", "Host: localhost:14233\r\nOrigin: https://example.com\r\n", "[]"),
       403},
      {"invalid UTF-8 on crop", request("POST", "/crop" + token_query(), "Host: localhost\r\n", "{\"x\":\"\xC0\xAF\"}"),
       400},
      {"foreign host", request("POST", "/log" + token_query(), "Host: evil.example\r\n", "x"), 403},
      {"GET", request("GET", "/tabs", "Host: localhost\r\n", ""), 405},
      {"not HTTP at all", "hello there\r\n\r\n", 400},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    Answer a = exchange_one(row.bytes);
    EXPECT_EQ(a.status, row.status);
    EXPECT_EQ(a.body, "");
    EXPECT_EQ(a.head.find("Access-Control-"), std::string::npos) << a.head;
  }
  EXPECT_TRUE(events().empty());
}

TEST_F(BridgeSocket, LogRouteWritesOneLineToStandardOutput) {
  // The server is started before the capture begins, so the listening line written during bind()
  // stays out of the compared output.
  start({}, [](std::string_view line) { write_line(line); });
  ::testing::internal::CaptureStdout();
  // The request also shows that a longer path under /log and a further query parameter are
  // accepted, and that the port in Host need not be the one in use.
  Answer a =
      exchange_one(request("POST", "/log/more" + token_query() + "&x=1", "Host: [::1]:14233\r\n", "shell says hola"));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "OK");
  EXPECT_EQ(out, "[ZT js] shell says hola\n");
  EXPECT_TRUE(events().empty());
}

TEST_F(BridgeSocket, KeepAliveServesPipelinedRequestsInOrder) {
  start();
  // This request lacks Connection: close, so the connection stays open for the second one, which
  // does ask for the close. Both go out together, so the second can already be waiting while the
  // first is handled.
  std::string first = "POST /crop" + token_query() + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nfirst";
  std::string second = request("POST", "/crop" + token_query(), "Host: localhost\r\n", "second");
  std::vector<Answer> answers = exchange(first + second);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[1].status, 200);
  EXPECT_EQ(events(), (std::vector<Event>{{"webview-crop-event", "first"}, {"webview-crop-event", "second"}}));
}

TEST_F(BridgeSocket, ChunkedBodyIsJoinedBeforeItIsPassedOn) {
  start();
  // The chunks hold 3 bytes, "[1,", and 2 bytes, "2]", and the chunk of size 0 ends the body;
  // joined they are "[1,2]".
  Answer a = exchange_one(
      "POST /tabs HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n"
      "Connection: close\r\n\r\n3\r\n[1,\r\n2\r\n2]\r\n0\r\n\r\n");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", "[1,2]"}}));
}

TEST_F(BridgeSocket, SizeLimitsRefuseWithoutEmitting) {
  ServerOptions options;
  options.header_limit = 1024;
  options.body_limit = 64;
  start(options);
  // One byte over the limit of 64. The last row drops a character with substr(1) and so lands
  // exactly on the limit, which is still accepted.
  const std::string big_body(65, 'x');
  struct Row {
    const char* why;
    std::string bytes;
    int status;
  };
  // In the chunked row the size 41 is hexadecimal for 65. No Content-Length announces it, so the
  // limit must also be applied while chunks are read.
  const std::vector<Row> rows = {
      {"head over the limit",
       request("POST", "/tabs", "Host: localhost\r\nX-Pad: " + std::string(2000, 'p') + "\r\n", "[]"), 400},
      {"declared body over the limit", request("POST", "/tabs", "Host: localhost\r\n", big_body), 400},
      {"chunked body growing over the limit",
       "POST /tabs HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n" + big_body +
           "\r\n0\r\n\r\n",
       400},
      // The guards come first: a refused request is answered without its body.
      {"large body from a web page",
       request("POST", "/tabs", "Host: localhost\r\nOrigin: https://web.example\r\n", big_body), 403},
      {"body at the limit", request("POST", "/tabs", "Host: localhost\r\n", big_body.substr(1)), 200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(exchange_one(row.bytes).status, row.status);
  }
  // Of all the rows only the last one may have reached the listener.
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", big_body.substr(1)}}));
}

// A client whose head was admitted and which was told to go on with its body.
std::unique_ptr<Client> client_in_body(std::uint16_t port, const std::string& target) {
  auto client = std::make_unique<Client>(port);
  client->send("POST " + target +
               " HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 8\r\n"
               "Connection: close\r\n\r\n");
  // Reading this answer proves that the server has finished with the head, so the caller knows the
  // connection's state before it opens further ones.
  EXPECT_EQ(client->read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
  // These are 4 of the announced 8 bytes; a later "body" completes them to "halfbody".
  client->send("half");
  return client;
}

TEST_F(BridgeSocket, HeadsMustArriveWithinTheHeadTimeoutWhileBodiesGetTheirOwn) {
  ServerOptions options;
  options.head_timeout = std::chrono::milliseconds(1000);
  options.body_timeout = std::chrono::hours(1);
  start(options);
  // Opened before the stalled clients, so it is the oldest connection and still has to outlive
  // them.
  std::unique_ptr<Client> body = client_in_body(m_port, "/crop" + token_query());
  Client silent(m_port);
  Client half(m_port);
  Client trickle(m_port);
  // The header line is complete but the blank line after it is missing, so this still counts as an
  // unfinished head.
  half.send("POST /log" + token_query() + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n");
  trickle.send("POST /tabs HTTP/1.1\r\nHost: localhost\r\nX-Slow: ");

  Answer a = exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]"));
  EXPECT_EQ(a.status, 200);

  // One byte at a time until the server gives up on the head: a deadline
  // that each byte pushed back would keep this connection forever.
  for (int sent = 0; sent < 500 && trickle.open_and_quiet(); ++sent) {
    // 500 rounds of 20 ms are at least 10 s, ten times the head timeout, so a working deadline
    // ends the loop long before the counter does.
    trickle.send("a");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Bytes that reach the server unread or after its close can turn that close into a reset, which
  // this check accepts too.
  EXPECT_TRUE(trickle.closed_without_answer());
  EXPECT_TRUE(silent.closed_without_answer());
  EXPECT_TRUE(half.closed_without_answer());

  // The body's own limit is far longer: it is still waited for, and served.
  EXPECT_TRUE(body->open_and_quiet());
  body->send("body");
  std::vector<Answer> answers = parse_answers(body->read_to_end().value_or(""));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", "[]"}, {"webview-crop-event", "halfbody"}}));
  EXPECT_EQ(lines().size(), 1u);  // the listening line only: no log line
}

TEST_F(BridgeSocket, StalledHeadsGiveTheirSlotsToNewClientsOldestFirst) {
  ServerOptions options;
  // Only the slot rule can free a slot while this test runs.
  options.head_timeout = std::chrono::hours(1);
  start(options);
  struct Stall {
    const char* why;
    std::string first_bytes;
    bool trickles;  // sends more bytes before each new client arrives
  };
  const std::vector<Stall> kinds = {
      // The oldest of all: its fresh bytes must not buy it a place further back.
      {"slow trickle", "POST /tabs HTTP/1.1\r\nHost: localhost\r\nX-Slow: ", true},
      {"no bytes at all", "", false},
      {"half a head", "POST /crop" + token_query() + " HTTP/1.1\r\nHost: local", false},
  };
  // The default limit is used as it stands, so the test follows it if it changes; it needs at
  // least as many slots as there are kinds.
  const std::size_t slots = options.max_connections;
  std::vector<std::unique_ptr<Client>> stalled;
  for (std::size_t i = 0; i < slots; ++i) {
    stalled.push_back(std::make_unique<Client>(m_port));
    ASSERT_TRUE(stalled.back()->connected());
    // The kinds take turns by index: client 0 trickles, 1 is silent, 2 sends half a head, 3
    // trickles again. Connecting one after another makes the index the order of age as well.
    stalled.back()->send(kinds[i % kinds.size()].first_bytes);
  }

  // Each round evicts the oldest client left, which in round k is stalled[k]. The three rounds
  // thus remove one client of each kind.
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    SCOPED_TRACE(kinds[k].why);
    // connect() can succeed before the server has accepted the connection, so only the server's
    // own count tells that the slots are full.
    ASSERT_TRUE(wait_for_connections(slots));  // every slot is held by a stalled client
    for (std::size_t i = 0; i < stalled.size(); ++i) {
      // The clients added at the end of each round have indexes from `slots` on and must stay
      // silent, hence the first condition.
      if (i < slots && kinds[i % kinds.size()].trickles) stalled[i]->send("a");
    }

    // The round number in the body lets the final comparison show that each new client was served
    // once and in order.
    Answer a = exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[" + std::to_string(k) + "]"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "OK");
    EXPECT_TRUE(stalled[k]->closed_without_answer());
    for (std::size_t i = k + 1; i < stalled.size(); ++i) {
      EXPECT_TRUE(stalled[i]->open_and_quiet()) << "stalled client " << i;
    }
    // Fill the slots again once the answered client has gone.
    ASSERT_TRUE(wait_for_connections(slots - 1));
    // Opened only after the answered client's slot is free; any earlier, this connection would
    // itself push out the oldest stalled client.
    stalled.push_back(std::make_unique<Client>(m_port));
  }
  EXPECT_EQ(events(),
            (std::vector<Event>{
                {"chrome-tabs-updated", "[0]"}, {"chrome-tabs-updated", "[1]"}, {"chrome-tabs-updated", "[2]"}}));
}

TEST_F(BridgeSocket, ABodyInProgressGivesWayOnlyWhenNoConnectionLacksAHead) {
  ServerOptions options;
  options.max_connections = 2;
  options.head_timeout = std::chrono::hours(1);
  options.body_timeout = std::chrono::hours(1);
  start(options);
  // The oldest connection in the test. Were age the only rule, it would be the first to go.
  std::unique_ptr<Client> older_body = client_in_body(m_port, "/crop" + token_query());
  Client silent(m_port);
  ASSERT_TRUE(wait_for_connections(2));

  // The silent client is younger, yet it is the one without a head.
  EXPECT_EQ(exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]")).status, 200);
  EXPECT_TRUE(silent.closed_without_answer());
  EXPECT_TRUE(older_body->open_and_quiet());

  // Waits until the answered client has left, so that the next connection fills a free slot
  // instead of forcing somebody out.
  ASSERT_TRUE(wait_for_connections(1));
  // It uses /log, so its completion shows as a line and leaves the event list to the two /tabs
  // requests.
  std::unique_ptr<Client> younger_body = client_in_body(m_port, "/log" + token_query());
  ASSERT_TRUE(wait_for_connections(2));
  // Only bodies now: the one that has waited longest gives way.
  EXPECT_EQ(exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]")).status, 200);
  EXPECT_TRUE(older_body->closed_without_answer());
  younger_body->send("body");
  std::vector<Answer> answers = parse_answers(younger_body->read_to_end().value_or(""));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status, 200);

  // The evicted body had delivered "half" to /crop; its absence here shows that an incomplete body
  // is not emitted.
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", "[]"}, {"chrome-tabs-updated", "[]"}}));
  EXPECT_EQ(lines().back(), "[ZT js] halfbody");
}

TEST_F(BridgeSocket, ContinueIsSentOnlyToAdmittedRequests) {
  start();
  {
    Client client(m_port);
    client.send("POST /crop" + token_query() +
                " HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 4\r\n"
                "Connection: close\r\n\r\n");
    EXPECT_EQ(client.read_until("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
    client.send("{}{}");
    std::vector<Answer> answers = parse_answers(client.read_to_end().value_or(""));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 200);
  }
  {
    Client client(m_port);
    client.send(
        "POST /crop?t=wrong HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\n"
        "Content-Length: 4\r\n\r\n");
    std::vector<Answer> answers = parse_answers(client.read_to_end().value_or(""));
    // parse_answers() would list a 100 Continue separately, so a single answer also proves that
    // none was sent before the 403. The refusal comes although the client never sends its 4 body
    // bytes.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 403);
  }
  EXPECT_EQ(events(), (std::vector<Event>{{"webview-crop-event", "{}{}"}}));
}

TEST_F(BridgeSocket, SecondServerOnTheSamePortReportsAndTheFirstKeepsServing) {
  start();
  // This needs no lock: the second server's bind() and run() are both called on the test's own
  // thread.
  std::vector<std::string> second_lines;
  ServerOptions options;
  options.port = m_port;
  HttpServer second(
      options, [](std::string_view, std::string_view) {},
      [&](std::string_view line) { second_lines.emplace_back(line); });
  EXPECT_FALSE(second.bind());
  ASSERT_EQ(second_lines.size(), 1u);
  const std::string prefix = "Error iniciando servidor HTTP: ";
  EXPECT_EQ(second_lines[0].substr(0, prefix.size()), prefix);
  // Some reason must follow the prefix; its wording is left open because it comes from the failed
  // bind.
  EXPECT_GT(second_lines[0].size(), prefix.size());
  second.run(std::string(kToken));  // returns at once: nothing to serve

  EXPECT_EQ(exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]")).status, 200);
  EXPECT_EQ(events().size(), 1u);
}

// POSIX descriptors and processes; the Windows server marks its socket
// handles not inheritable instead (http_server.cpp).
#if !defined(_WIN32)
std::set<int> open_descriptors() {
  std::set<int> fds;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    fds.insert(std::stoi(entry.path().filename().string()));
  }
  return fds;
}

// Starts a child that has gone through exec (it writes a line once its shell
// runs) and then waits; the caller kills it.
pid_t spawn_child_after_exec() {
  int ready[2];
  // Both ends are close-on-exec, so the child keeps only the copy that adddup2 makes on its
  // standard output; dup2 clears the flag on that copy.
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, ready[1], STDOUT_FILENO);
  // argv takes pointers to writable characters, so the texts live in named strings. The exec in
  // the script makes sleep take over the shell's pid, so killing that pid leaves no process
  // behind.
  std::string shell = "/bin/sh", flag = "-c", script = "echo ready; exec sleep 60";
  char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
  pid_t child = -1;
  if (::posix_spawn(&child, shell.c_str(), &actions, nullptr, argv, environ) != 0) child = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(ready[1]);
  char c = 0;
  // Ends at the newline, or at the end of the pipe if the child dies first. That second way out
  // works only because this process has already closed its own write end.
  while (child > 0 && c != '\n' && ::read(ready[0], &c, 1) == 1) {
  }
  ::close(ready[0]);
  return child;
}

// The web engine starts its processes while the bridge runs: none of them
// may hold the listening port or the connections, or it could take the
// requests (and the token in their query) meant for the application.
TEST_F(BridgeSocket, ChildProcessesInheritNoneOfTheServersDescriptors) {
  // Taken before start(), so that descriptors inherited from whatever runs the tests are not
  // blamed on the server.
  const std::set<int> before = open_descriptors();
  start();
  Client client(m_port);
  // Without Connection: close the accepted connection stays open after the answer, so it is there
  // to be checked below.
  client.send("POST /crop" + token_query() + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 2\r\n\r\n{}");
  ASSERT_NE(client.read_until("\r\n\r\nOK").find(" 200 "), std::string::npos);

  for (int fd : open_descriptors()) {
    if (before.contains(fd)) continue;
    int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 && errno == EBADF) continue;  // the listing's own, closed since
    std::error_code ignored;
    SCOPED_TRACE(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored));
    EXPECT_TRUE(flags >= 0 && (flags & FD_CLOEXEC) != 0) << "descriptor " << fd;
  }

  const std::set<std::string> inodes = test::socket_inodes_on_port(m_port);
  ASSERT_GE(inodes.size(), 2u);  // the listener and the accepted connection
  pid_t child = spawn_child_after_exec();
  ASSERT_GT(child, 0);
  // The child must still be alive during this scan of /proc, so it is killed only afterwards and
  // then reaped.
  std::set<pid_t> holders = test::processes_holding(inodes);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  // Comparing with exactly this process also guards the lookup itself: had it found no holder at
  // all, the test would fail.
  EXPECT_EQ(holders, std::set<pid_t>{::getpid()});
}
#endif

TEST(BridgeStop, IsSafeBeforeRunWithoutABindAndTwice) {
  auto quiet = [](std::string_view, std::string_view) {};
  std::vector<std::string> lines;
  auto keep = [&lines](std::string_view line) { lines.emplace_back(line); };
  ServerOptions options;
  options.port = 0;
  {
    SCOPED_TRACE("stopped between bind and run");
    HttpServer server(options, quiet, keep);
    ASSERT_TRUE(server.bind());
    std::uint16_t port = server.port();
    server.stop();
    server.run(std::string(kToken));  // returns at once, having closed the listener
    EXPECT_FALSE(Client(port).connected());
    server.stop();
    // Later blocks reuse this number, so binding it again also shows that the first server
    // released it.
    options.port = port;  // free again: the next server takes it
  }
  {
    SCOPED_TRACE("bound but never run, stopped twice");
    HttpServer holder(options, quiet, keep);
    ASSERT_TRUE(holder.bind());
    holder.stop();
    holder.stop();
    SCOPED_TRACE("bind failed");
    HttpServer second(options, quiet, keep);
    // `holder` has been stopped but neither run nor destroyed, and the port is expected to be
    // still taken: stop() alone does not release it.
    EXPECT_FALSE(second.bind());
    second.stop();
    second.stop();
    second.run(std::string(kToken));
  }
  {
    SCOPED_TRACE("stopped before bind");
    // The earlier servers wrote to the same list. Here the port is free again, so the refusal
    // below comes from the early stop(), and it must not be logged as a bind error.
    lines.clear();
    HttpServer server(options, quiet, keep);
    server.stop();
    EXPECT_FALSE(server.bind());
    EXPECT_EQ(server.port(), 0);
    EXPECT_TRUE(lines.empty());
    server.run(std::string(kToken));
  }
}

// Covers the class that owns both server and thread: construction alone must leave it listening,
// and no run() is called here. The listener and the line function can run on the bridge thread, so
// both record under the mutex.
TEST(BridgeServerThread, ServesUntilStoppedThenJoinsAndRefusesConnections) {
  std::mutex mutex;
  std::vector<std::string> events;
  auto bus = std::make_shared<EventBus>([](EventBus::Task task) {
    task();
    return true;
  });
  bus->listen(std::string(EventBus::kAllEvents), [&](const std::string& event, const std::string& payload) {
    std::lock_guard lock(mutex);
    events.push_back(event + " " + payload);
  });
  std::vector<std::string> lines;
  auto keep = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  };
  ServerOptions options;
  options.port = 0;
  BridgeServer bridge(AppHandle(bus), options, keep);
  ASSERT_TRUE(bridge.listening());

  // A kept-alive client, answered once and in the middle of its next request.
  Client keep_alive(bridge.port());
  keep_alive.send("POST /tabs HTTP/1.1\r\nHost: localhost\r\nContent-Length: 3\r\n\r\n[1]");
  ASSERT_NE(keep_alive.read_until("\r\n\r\nOK").find(" 200 "), std::string::npos);
  // The head breaks off inside the Host value, so stop() meets a connection that is waiting for
  // more bytes.
  keep_alive.send("POST /tabs HTTP/1.1\r\nHost: loc");
  {
    Client client(bridge.port());
    client.send(request("POST", "/tabs", "Host: localhost\r\n", "[2]"));
    EXPECT_EQ(parse_answers(client.read_to_end().value_or("")).size(), 1u);
  }

  // A second bridge on the same port cannot bind; stopping it is harmless.
  options.port = bridge.port();
  BridgeServer second(AppHandle(bus), options, keep);
  EXPECT_FALSE(second.listening());
  second.stop();

  bridge.stop();  // returns once the bridge thread has ended
  bridge.stop();
  // The unfinished request gets no answer; stop() simply closes its connection.
  EXPECT_TRUE(keep_alive.closed_without_answer());
  EXPECT_FALSE(Client(options.port).connected());
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, (std::vector<std::string>{"chrome-tabs-updated [1]", "chrome-tabs-updated [2]"}));
  // One line is the first bridge's listening line, the other the second bridge's failed bind;
  // stopping either of them adds none.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("Error iniciando servidor HTTP: ")) << lines[1];
}

}  // namespace
}  // namespace zt::bridge
