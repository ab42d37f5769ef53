// The bridge transport over real sockets on 127.0.0.1, with a port picked by
// the system so that a running application keeps its own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/http_server.h"
#include "core/event_bus.h"
#include "core/output.h"

namespace zt::bridge {
namespace {

constexpr std::string_view kToken = "c0ffee00c0ffee00c0ffee00c0ffee00";

// A plain blocking TCP client. Every receive gives up after a few seconds so
// that a server that never answers fails the test instead of hanging it.
class Client {
 public:
  explicit Client(std::uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval limit{5, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { ::close(m_fd); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return m_connected; }

  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Everything until the server closes; std::nullopt when it never does.
  std::optional<std::string> read_to_end() {
    std::string all;
    char chunk[4096];
    while (true) {
      ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
      if (n == 0) return all;
      if (n < 0) return std::nullopt;
      all.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Bytes up to and including the first `marker`.
  std::string read_until(std::string_view marker) {
    std::string all;
    char c;
    while (all.find(marker) == std::string::npos && ::recv(m_fd, &c, 1, 0) == 1) all.push_back(c);
    return all;
  }

 private:
  int m_fd = -1;
  bool m_connected = false;
};

struct Answer {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;
};

std::vector<Answer> parse_answers(std::string_view raw) {
  std::vector<Answer> answers;
  while (!raw.empty()) {
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string_view::npos) break;
    Answer a;
    a.head = std::string(raw.substr(0, end + 2));
    a.status = std::stoi(a.head.substr(9, 3));
    std::size_t length = 0;
    if (std::size_t at = a.head.find("Content-Length: "); at != std::string::npos) {
      length = std::stoul(a.head.substr(at + 16));
    }
    a.body = std::string(raw.substr(end + 4, length));
    raw.remove_prefix(std::min(raw.size(), end + 4 + length));
    answers.push_back(std::move(a));
  }
  return answers;
}

std::string request(std::string_view method, std::string_view target, std::string_view headers,
                    std::string_view body) {
  return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

class BridgeSocket : public ::testing::Test {
 protected:
  struct Event {
    std::string name;
    std::string payload;
    bool operator==(const Event&) const = default;
  };

  void start(ServerOptions options = {}, LineFn line = {}) {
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
    m_bus->listen(std::string(EventBus::kAllEvents),
                  [this](const std::string& event, const std::string& payload) {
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

  void TearDown() override {
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
    for (const std::string& l : lines()) EXPECT_EQ(l.find(kToken), std::string::npos) << l;
  }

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
  std::mutex m_mutex;
  std::vector<Event> m_events;
  std::vector<std::string> m_lines;
};

TEST_F(BridgeSocket, WritesTheListeningLineWithItsPort) {
  start();
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines().front(), "Servidor local escuchando en el puerto " + std::to_string(m_port) +
                                 " para pestañas de Chrome");
}

TEST_F(BridgeSocket, TabsBodyReachesTheListenerByteForByte) {
  start();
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
  const std::vector<Row> rows = {
      {"web origin on tabs",
       request("POST", "/tabs", "Host: localhost:14233\r\nOrigin: https://example.com\r\n", "[]"),
       403},
      {"invalid UTF-8 on crop",
       request("POST", "/crop" + token_query(), "Host: localhost\r\n", "{\"x\":\"\xC0\xAF\"}"),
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
  start({}, [](std::string_view line) { write_line(line); });
  ::testing::internal::CaptureStdout();
  Answer a = exchange_one(request("POST", "/log/more" + token_query() + "&x=1",
                                  "Host: [::1]:14233\r\n", "shell says hola"));
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "OK");
  EXPECT_EQ(out, "[ZT js] shell says hola\n");
  EXPECT_TRUE(events().empty());
}

TEST_F(BridgeSocket, KeepAliveServesPipelinedRequestsInOrder) {
  start();
  std::string first = "POST /crop" + token_query() +
                      " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nfirst";
  std::string second = request("POST", "/crop" + token_query(), "Host: localhost\r\n", "second");
  std::vector<Answer> answers = exchange(first + second);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].status, 200);
  EXPECT_EQ(answers[1].status, 200);
  EXPECT_EQ(events(), (std::vector<Event>{{"webview-crop-event", "first"},
                                          {"webview-crop-event", "second"}}));
}

TEST_F(BridgeSocket, ChunkedBodyIsJoinedBeforeItIsPassedOn) {
  start();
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
  const std::string big_body(65, 'x');
  struct Row {
    const char* why;
    std::string bytes;
    int status;
  };
  const std::vector<Row> rows = {
      {"head over the limit",
       request("POST", "/tabs", "Host: localhost\r\nX-Pad: " + std::string(2000, 'p') + "\r\n",
               "[]"),
       400},
      {"declared body over the limit", request("POST", "/tabs", "Host: localhost\r\n", big_body),
       400},
      {"chunked body growing over the limit",
       "POST /tabs HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n41\r\n" +
           big_body + "\r\n0\r\n\r\n",
       400},
      // The guards come first: a refused request is answered without its body.
      {"large body from a web page",
       request("POST", "/tabs", "Host: localhost\r\nOrigin: https://web.example\r\n", big_body),
       403},
      {"body at the limit", request("POST", "/tabs", "Host: localhost\r\n", big_body.substr(1)),
       200},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(exchange_one(row.bytes).status, row.status);
  }
  EXPECT_EQ(events(), (std::vector<Event>{{"chrome-tabs-updated", big_body.substr(1)}}));
}

TEST_F(BridgeSocket, StalledClientsDoNotHoldUpOthersAndAreDroppedAfterTheTimeout) {
  ServerOptions options;
  options.read_timeout = std::chrono::milliseconds(300);
  start(options);
  Client silent(m_port);
  Client half(m_port);
  ASSERT_TRUE(silent.connected());
  ASSERT_TRUE(half.connected());
  half.send("POST /log" + token_query() + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10\r\n");

  Answer a = exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]"));
  EXPECT_EQ(a.status, 200);

  // Both are closed by the server without an answer (not by the client's
  // own receive limit, which would give std::nullopt).
  EXPECT_EQ(silent.read_to_end(), std::optional<std::string>(""));
  EXPECT_EQ(half.read_to_end(), std::optional<std::string>(""));
  EXPECT_EQ(lines().size(), 1u);  // the listening line only: no log line
}

TEST_F(BridgeSocket, AcceptingResumesWhenAConnectionSlotFrees) {
  ServerOptions options;
  options.max_connections = 1;
  start(options);
  auto first = std::make_unique<Client>(m_port);
  Client waiting(m_port);  // sits in the listen backlog while `first` is open
  ASSERT_TRUE(first->connected());
  ASSERT_TRUE(waiting.connected());
  waiting.send(request("POST", "/crop" + token_query(), "Host: localhost\r\n", "second"));
  first->send(request("POST", "/crop" + token_query(), "Host: localhost\r\n", "first"));

  std::vector<Answer> first_answer = parse_answers(first->read_to_end().value_or(""));
  ASSERT_EQ(first_answer.size(), 1u);
  EXPECT_EQ(first_answer[0].status, 200);
  first.reset();  // frees the only slot

  std::vector<Answer> waiting_answer = parse_answers(waiting.read_to_end().value_or(""));
  ASSERT_EQ(waiting_answer.size(), 1u);
  EXPECT_EQ(waiting_answer[0].status, 200);
  EXPECT_EQ(events(), (std::vector<Event>{{"webview-crop-event", "first"},
                                          {"webview-crop-event", "second"}}));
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
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 403);
  }
  EXPECT_EQ(events(), (std::vector<Event>{{"webview-crop-event", "{}{}"}}));
}

TEST_F(BridgeSocket, SecondServerOnTheSamePortReportsAndTheFirstKeepsServing) {
  start();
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
  EXPECT_GT(second_lines[0].size(), prefix.size());
  second.run(std::string(kToken));  // returns at once: nothing to serve

  EXPECT_EQ(exchange_one(request("POST", "/tabs", "Host: localhost\r\n", "[]")).status, 200);
  EXPECT_EQ(events().size(), 1u);
}

}  // namespace
}  // namespace zt::bridge
