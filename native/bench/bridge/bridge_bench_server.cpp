// Runs the real bridge server for load measurements, outside the application:
// the real routing and transport, a real EventBus whose "main thread" is a
// plain task queue drained by this program's main thread, and the run's real
// token. Only this driver writes the token to a file, so that the load
// generator can put it in its requests.
//
//   zt_bridge_bench_server <port> <token-file>
//
// Serves until SIGINT or SIGTERM, then prints how many events were delivered
// and how many log lines were written to standard error.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge/http_server.h"
#include "core/event_bus.h"
#include "core/output.h"
#include "core/token.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// What GLib's main loop is to the application: tasks posted from any thread,
// run one by one on the main thread.
class TaskQueue {
 public:
  bool post(zt::EventBus::Task task) {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_ready.notify_one();
    return true;
  }

  // Runs tasks until a stop is requested; wakes up now and then to notice it.
  void run() {
    while (g_stop == 0) {
      std::unique_lock lock(m_mutex);
      m_ready.wait_for(lock, std::chrono::milliseconds(100), [this] { return !m_tasks.empty(); });
      std::deque<zt::EventBus::Task> batch;
      batch.swap(m_tasks);
      lock.unlock();
      for (auto& task : batch) task();
    }
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<zt::EventBus::Task> m_tasks;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <port> <token-file>\n", argv[0]);
    return 2;
  }
  const int port = std::stoi(argv[1]);
  if (port <= 0 || port > 65535) {
    std::fprintf(stderr, "bad port: %s\n", argv[1]);
    return 2;
  }

  TaskQueue main_loop;
  auto bus = std::make_shared<zt::EventBus>([&](zt::EventBus::Task task) { return main_loop.post(task); });
  std::atomic<std::uint64_t> delivered{0};
  bus->listen(std::string(zt::EventBus::kAllEvents), [&](const std::string&, const std::string&) { ++delivered; });
  zt::AppHandle app(bus);

  std::atomic<std::uint64_t> lines{0};
  zt::bridge::ServerOptions options;
  options.port = static_cast<std::uint16_t>(port);
  zt::bridge::HttpServer server(
      options,
      [app](std::string_view event, std::string_view payload) {
        (void)app.emit(std::string(event), std::string(payload));
      },
      [&lines](std::string_view line) {
        ++lines;
        zt::write_line(line);
      });
  if (!server.bind()) return 1;

  {
    std::ofstream token_file(argv[2], std::ios::trunc);
    token_file << zt::bridge_token() << '\n';
    if (!token_file) {
      std::fprintf(stderr, "cannot write %s\n", argv[2]);
      return 1;
    }
  }

  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::thread bridge([&] { server.run(zt::bridge_token()); });
  main_loop.run();
  server.stop();
  bridge.join();
  std::fprintf(stderr, "events delivered: %llu, log lines written: %llu\n",
               static_cast<unsigned long long>(delivered.load()), static_cast<unsigned long long>(lines.load()));
  return 0;
}
