// A small HTTPS server for tests: 127.0.0.1 on a port the system picks, the
// certificate of the test-only authority, one connection at a time.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zt::testing {

struct TestAnswer {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Announce the body's length, or send it and close (no Content-Length).
  bool content_length = true;
  // Send the head and the first bytes of the body, then nothing more until the
  // client gives up or the server stops.
  bool stall = false;
  // Send the body at about this many bytes per second (0: at once).
  int trickle_bytes_per_s = 0;
};

class HttpsTestServer {
 public:
  HttpsTestServer(const std::filesystem::path& cert, const std::filesystem::path& key);
  ~HttpsTestServer();
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;

  bool listening() const { return m_listen_fd >= 0; }
  void answer(const std::string& path, TestAnswer answer);
  std::string url(const std::string& path) const;
  std::uint16_t port() const { return m_port; }
  int requests(const std::string& path);

 private:
  void run();
  void serve(int fd);

  SSL_CTX* m_ctx = nullptr;
  int m_listen_fd = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::map<std::string, TestAnswer> m_answers;
  std::map<std::string, int> m_requests;
  std::thread m_thread;
};

}  // namespace zt::testing
