/*
 * Serves prepared answers over TLS from a background thread. The constructor opens a loopback
 * socket and starts run, which accepts one connection at a time and passes it to serve; serve
 * reads the request head, looks up the path and writes the answer at once, slowly or unfinished.
 * Answers and request counts are shared with the test's thread under m_mutex, and m_stop ends the
 * loops.
 */
#include "https_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

namespace zt::testing {
namespace {

bool write_all(SSL* ssl, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const int n = SSL_write(ssl, bytes.data() + at, static_cast<int>(bytes.size() - at));
    if (n <= 0) return false;  // the client went away
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

HttpsTestServer::HttpsTestServer(const std::filesystem::path& cert, const std::filesystem::path& key) {
  ::signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the test process
  // A failure from here on returns with m_listen_fd still -1, so listening() is false and no
  // thread is started.
  m_ctx = SSL_CTX_new(TLS_server_method());
  if (!m_ctx || SSL_CTX_use_certificate_chain_file(m_ctx, cert.c_str()) != 1 ||
      SSL_CTX_use_PrivateKey_file(m_ctx, key.c_str(), SSL_FILETYPE_PEM) != 1) {
    return;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 stays in the zeroed address, so the system picks a free one; getsockname then reads it
  // back for url and port.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &len) != 0) {
    ::close(fd);
    return;
  }
  // Set before the thread starts, because run polls this descriptor at once.
  m_listen_fd = fd;
  m_port = ntohs(address.sin_port);
  m_thread = std::thread([this] { run(); });
}

HttpsTestServer::~HttpsTestServer() {
  m_stop = true;
  // The thread uses the descriptor and the context, so it must have ended before either is
  // released.
  if (m_thread.joinable()) m_thread.join();
  if (m_listen_fd >= 0) ::close(m_listen_fd);
  SSL_CTX_free(m_ctx);
}

void HttpsTestServer::answer(const std::string& path, TestAnswer answer) {
  std::lock_guard lock(m_mutex);
  m_answers[path] = std::move(answer);
}

std::string HttpsTestServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(m_port) + path;
}

int HttpsTestServer::requests(const std::string& path) {
  std::lock_guard lock(m_mutex);
  return m_requests[path];
}

void HttpsTestServer::run() {
  while (!m_stop) {
    pollfd p{m_listen_fd, POLLIN, 0};
    // The wait of 50 ms bounds how long this loop takes to see m_stop; accept4 alone could block
    // for good.
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval limit{5, 0};  // a client that never finishes its request fails, not hangs
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    serve(fd);
    ::close(fd);
  }
}

void HttpsTestServer::serve(int fd) {
  SSL* ssl = SSL_new(m_ctx);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string head;
  char chunk[2048];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
    const int n = SSL_read(ssl, chunk, sizeof chunk);
    if (n <= 0) break;
    head.append(chunk, static_cast<std::size_t>(n));
  }
  const auto first_space = head.find(' ');
  const auto second_space = head.find(' ', first_space + 1);
  // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so substr(4, 2) gives "/a". A head without a
  // space gives an empty path.
  const std::string path =
      first_space == std::string::npos ? "" : head.substr(first_space + 1, second_space - first_space - 1);
  TestAnswer a;
  {
    std::lock_guard lock(m_mutex);
    ++m_requests[path];
    auto it = m_answers.find(path);
    if (it != m_answers.end()) {
      // Copied while locked, so a slow answer is sent without holding the mutex, and answer and
      // requests stay usable meanwhile.
      a = it->second;
    } else {
      a.status = 404;
      a.body = "not found";
    }
  }
  std::string out = "HTTP/1.1 " + std::to_string(a.status) + " Test\r\nConnection: close\r\n";
  for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
  if (a.content_length || a.stall) {
    // A stalled answer announces 1000 bytes more than it sends, so the client keeps waiting for
    // the rest.
    out += "Content-Length: " + std::to_string(a.stall ? a.body.size() + 1000 : a.body.size()) + "\r\n";
  }
  out += "\r\n";
  if (a.trickle_bytes_per_s > 0) {
    write_all(ssl, out);
    // An eighth of the rate every 125 ms, until the body is out, the client
    // hangs up or the server stops.
    const std::size_t piece = std::max(1, a.trickle_bytes_per_s / 8);
    for (std::size_t at = 0; at < a.body.size() && !m_stop;) {
      // The poll is both the pause between pieces and the check for a hang-up. At 800 bytes per
      // second, each full piece has 100 bytes.
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 125) > 0 && SSL_read(ssl, chunk, sizeof chunk) <= 0) break;
      const std::string part = a.body.substr(at, piece);
      if (!write_all(ssl, part)) break;
      at += part.size();
    }
  } else {
    out += a.body;
    write_all(ssl, out);
  }
  if (a.stall) {
    // Wait until the client closes the connection (it aborts the slow
    // transfer) or the server stops.
    while (!m_stop) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        if (SSL_read(ssl, chunk, sizeof chunk) <= 0) break;
      }
    }
  }
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

}  // namespace zt::testing
