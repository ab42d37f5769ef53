// Measures the real application's start: time from process start to the
// shell document's load-finished, then the whole process tree's PSS once the
// application has been idle for a while. Prints one "key=value" per line.
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.h"

namespace {

// CLOCK_BOOTTIME keeps counting through suspend and starts at boot, like the start time in /proc,
// so the two can be subtracted.
double boottime_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Field 22 of /proc/<pid>/stat: start time in clock ticks after boot.
double process_start_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name before this parenthesis may itself hold spaces or ")", so only the last one
  // ends it; two characters further on, field 3 begins.
  auto close = text.rfind(')');
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  // Each read overwrites the last, leaving field 22. At 100 ticks per second, 12345 becomes 123.45
  // s, so the start is known only to 10 ms.
  for (int i = 3; i <= 22; ++i) rest >> field;
  return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

pid_t parent_of(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  // A process that exited after /proc was listed reads as empty text; -1 files it under a parent
  // the tree walk never visits.
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string state;
  pid_t ppid = -1;
  rest >> state >> ppid;
  return ppid;
}

long pss_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  std::string unit;
  // The match is on the whole word, so "Pss_Anon:" does not count. Other lines are dropped unread,
  // and an unreadable file yields 0.
  while (in >> key) {
    if (key == "Pss:") {
      in >> value >> unit;
      return value;
    }
    std::getline(in, unit);
  }
  return 0;
}

// Sum of PSS over this process and every descendant (web and network processes).
std::pair<long, int> tree_pss_kib() {
  std::map<pid_t, std::vector<pid_t>> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    children[parent_of(name)].push_back(std::stoi(name));
  }
  std::vector<pid_t> todo{getpid()};
  long total = 0;
  int count = 0;
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    total += pss_kib(p);
    ++count;
    // An unknown pid gets an empty list here, which ends that branch.
    for (pid_t c : children[p]) todo.push_back(c);
  }
  return {total, count};
}

struct State {
  double started;
  bool loaded = false;
};

}  // namespace

int main(int argc, char** argv) {
  int settle_ms = argc > 1 ? std::atoi(argv[1]) : 3000;
  State state{process_start_seconds(getpid())};
  // Line buffering makes each result appear at once even when stdout is a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  zt::AppConfig config = zt::build_config_on_thread(zt::embedded_shell_files(), zt::window_icon_rgba());
  auto layer = zt::create_window_layer();
  zt::register_application(*layer, config);
  if (auto r = layer->start(config); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  (void)layer->run_on_main("main", [&](zt::NativeView* v) {
    // The unary plus turns the captureless lambda into the plain function pointer that G_CALLBACK
    // can cast; the state travels as the data pointer.
    g_signal_connect(v, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                       auto* s = static_cast<State*>(data);
                       // Later loads are ignored, so the time is printed once.
                       if (event != WEBKIT_LOAD_FINISHED || s->loaded) return;
                       s->loaded = true;
                       std::printf("load_finished_ms=%.1f\n", (boottime_seconds() - s->started) * 1000.0);
                     }),
                     &state);
  });
  while (!state.loaded) g_main_context_iteration(nullptr, TRUE);
  // Microseconds: the default 3000 ms becomes 3,000,000.
  gint64 until = g_get_monotonic_time() + static_cast<gint64>(settle_ms) * 1000;
  while (g_get_monotonic_time() < until) {
    // Not blocking lets the deadline be checked even when no events arrive; the 5 ms sleep avoids
    // spinning.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  // Measured before quit(), while the child processes are still there to be counted.
  auto [pss, processes] = tree_pss_kib();
  std::printf("idle_pss_kib=%ld\nprocesses=%d\n", pss, processes);
  layer->quit();
  return 0;
}
