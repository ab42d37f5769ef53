// Helpers shared by the benchmark drivers (header only, so each driver folder
// keeps its own CMakeLists.txt): /proc readings of a whole process tree, the
// main loop, scripts in a web view, and a few statistics.
#pragma once

#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/main_loop.h"

namespace ztbench {

inline double boottime_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fields of /proc/<pid>/stat after the command name, numbered as in
// proc(5): fields[0] is field 3 (state).
struct Stat {
  std::string comm;
  std::vector<std::string> fields;
  std::string at(int proc5_field) const {
    std::size_t i = static_cast<std::size_t>(proc5_field - 3);
    return i < fields.size() ? fields[i] : "0";
  }
};

inline std::optional<Stat> parse_stat(const std::string& text) {
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 > text.size()) return std::nullopt;
  Stat s;
  s.comm = text.substr(open + 1, close - open - 1);
  std::istringstream rest(text.substr(close + 2));
  std::string f;
  while (rest >> f) s.fields.push_back(f);
  return s;
}

inline std::optional<Stat> read_stat(pid_t pid) {
  return parse_stat(read_text("/proc/" + std::to_string(pid) + "/stat"));
}

// Process start in seconds after boot (field 22), on the CLOCK_BOOTTIME scale.
inline double process_start_seconds(pid_t pid) {
  auto s = read_stat(pid);
  return s ? std::stod(s->at(22)) / static_cast<double>(sysconf(_SC_CLK_TCK)) : 0.0;
}

// Pss and Private_Clean + Private_Dirty (USS) of one process, in KiB. PSS
// shares each library page among every process that maps it, so it drops when
// other programs (say, other WebKit processes) run; USS does not.
struct Rollup {
  long pss = 0, uss = 0;
};

inline Rollup rollup_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key, rest;
  Rollup r;
  while (in >> key) {
    long value = 0;
    if (key == "Pss:") {
      in >> value;
      r.pss = value;
    } else if (key == "Private_Clean:" || key == "Private_Dirty:") {
      in >> value;
      r.uss += value;
    }
    std::getline(in, rest);
  }
  return r;
}

struct Proc {
  pid_t pid = 0;
  std::string comm;
  double cpu_seconds = 0;  // utime + stime
};

// `root` and every descendant, root first.
inline std::vector<Proc> process_tree(pid_t root) {
  std::map<pid_t, std::vector<pid_t>> children;
  std::map<pid_t, Proc> procs;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t pid = std::stoi(name);
    auto s = read_stat(pid);
    if (!s) continue;
    children[static_cast<pid_t>(std::stol(s->at(4)))].push_back(pid);
    procs[pid] = Proc{pid, s->comm, (std::stod(s->at(14)) + std::stod(s->at(15))) / tick};
  }
  std::vector<Proc> out;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    if (auto it = procs.find(p); it != procs.end()) out.push_back(it->second);
    for (pid_t c : children[p]) todo.push_back(c);
  }
  return out;
}

// Whole-tree PSS and USS with a per-process breakdown.
inline nlohmann::json tree_memory(pid_t root) {
  nlohmann::json per = nlohmann::json::array();
  long pss = 0, uss = 0;
  for (const auto& p : process_tree(root)) {
    Rollup r = rollup_kib(p.pid);
    pss += r.pss;
    uss += r.uss;
    per.push_back({{"comm", p.comm}, {"pss_kib", r.pss}, {"uss_kib", r.uss}});
  }
  return {{"pss_kib", pss}, {"uss_kib", uss}, {"processes", per.size()}, {"per_process", per}};
}

inline double tree_cpu_seconds(pid_t root, std::map<pid_t, Proc>* by_pid = nullptr) {
  double total = 0;
  for (const auto& p : process_tree(root)) {
    total += p.cpu_seconds;
    if (by_pid) (*by_pid)[p.pid] = p;
  }
  return total;
}

// --- Main loop ---------------------------------------------------------------

inline bool wait_until(const std::function<bool()>& pred, int timeout_ms, int tick_ms = 5) {
  return zt::loop::wait_until(pred, timeout_ms, tick_ms);
}

inline void run_loop_for(int ms) { zt::loop::run_for(ms); }

// Runs `body` as an async function in the view's page world; answers the JSON
// text of its value, or nullopt (with `error` filled) on failure or timeout.
inline std::optional<std::string> eval_js(WebKitWebView* view, const std::string& body, int timeout_ms,
                                          std::string* error = nullptr) {
  zt::loop::ScriptResult r = zt::loop::eval_js(view, body, nullptr, timeout_ms);
  if (!r.value && error) *error = r.error;
  return r.value;
}

// --- Command line: "<phase> --key=value ..." ------------------------------------

struct Args {
  std::string phase;
  std::map<std::string, std::string> values;
  std::string get(const std::string& key, const std::string& fallback = "") const {
    auto it = values.find(key);
    return it == values.end() ? fallback : it->second;
  }
  int num(const std::string& key, int fallback) const {
    auto it = values.find(key);
    return it == values.end() ? fallback : std::stoi(it->second);
  }
};

inline Args parse_args(int argc, char** argv) {
  Args a;
  if (argc > 1) a.phase = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (!s.starts_with("--")) continue;
    auto eq = s.find('=');
    if (eq == std::string::npos)
      a.values[s.substr(2)] = "1";
    else
      a.values[s.substr(2, eq - 2)] = s.substr(eq + 1);
  }
  return a;
}

// Context switches (voluntary + involuntary) of each thread of this process,
// summed by thread name: how often each kind of thread woke up.
inline std::map<std::string, long> thread_switches() {
  std::map<std::string, long> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(entry.path() / "status");
    std::string line, name;
    long n = 0;
    while (std::getline(in, line)) {
      if (line.starts_with("Name:")) {
        name = line.substr(5);
        name.erase(0, name.find_first_not_of(" \t"));
      } else if (line.find("ctxt_switches:") != std::string::npos) {
        n += std::stol(line.substr(line.find(':') + 1));
      }
    }
    out[name] += n;
  }
  return out;
}

// CPU seconds of each thread of a process, summed by thread name.
inline std::map<std::string, double> thread_cpu_seconds(pid_t pid) {
  std::map<std::string, double> out;
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::error_code ec;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    auto st = parse_stat(read_text(entry.path() / "stat"));
    if (!st) continue;
    out[st->comm] += (std::stod(st->at(14)) + std::stod(st->at(15))) / tick;
  }
  return out;
}

// The web process of `view`: the one that spends the CPU of a busy loop run
// in its page (0 when none stands out).
inline pid_t web_process_of(WebKitWebView* view) {
  std::map<pid_t, Proc> before, after;
  tree_cpu_seconds(getpid(), &before);
  if (!eval_js(view, "const t = performance.now(); while (performance.now() - t < 400) {} return true;", 5000))
    return 0;
  tree_cpu_seconds(getpid(), &after);
  pid_t best = 0;
  double most = 0.2;
  for (const auto& [pid, p] : after) {
    auto it = before.find(pid);
    const double d = p.cpu_seconds - (it == before.end() ? 0.0 : it->second.cpu_seconds);
    if (pid != getpid() && d > most) {
      most = d;
      best = pid;
    }
  }
  return best;
}

// CPU time (utime + stime) of the whole process tree over `seconds` of the
// main loop running with no input, with a breakdown by process name, the CPU
// of the main view's web process (the shell document's, or the bare engine's
// board page's) by thread, and the UI process's wake-ups per second by thread
// name (threads that exited during the window count from zero).
inline nlohmann::json measure_idle_cpu(int seconds, WebKitWebView* main_view) {
  const pid_t first_web = web_process_of(main_view);
  // The busy loop's own aftermath settles first.
  run_loop_for(2000);
  std::map<pid_t, Proc> before, after;
  double wall0 = boottime_seconds();
  tree_cpu_seconds(getpid(), &before);
  auto web_threads0 = first_web ? thread_cpu_seconds(first_web) : std::map<std::string, double>{};
  auto switches0 = thread_switches();
  run_loop_for(seconds * 1000);
  auto switches1 = thread_switches();
  auto web_threads1 = first_web ? thread_cpu_seconds(first_web) : std::map<std::string, double>{};
  tree_cpu_seconds(getpid(), &after);
  double wall = boottime_seconds() - wall0;
  double total = 0;
  nlohmann::json per = nlohmann::json::object();
  for (const auto& [pid, p] : after) {
    auto it = before.find(pid);
    double d = p.cpu_seconds - (it == before.end() ? 0.0 : it->second.cpu_seconds);
    total += d;
    std::string key = pid == getpid() ? "UI process" : p.comm;
    per[key] = per.value(key, 0.0) + d;
  }
  double main_web_cpu = 0;
  if (after.contains(first_web)) main_web_cpu = after[first_web].cpu_seconds - before[first_web].cpu_seconds;
  nlohmann::json web_threads = nlohmann::json::object();
  for (const auto& [name, c] : web_threads1) {
    double d = c - web_threads0[name];
    if (d > 0) web_threads[name] = std::round(d * 1000.0) / 1000.0;
  }
  nlohmann::json wakeups = nlohmann::json::object();
  for (const auto& [name, n] : switches1) {
    auto it = switches0.find(name);
    long d = n - (it == switches0.end() ? 0 : it->second);
    if (d > 0) wakeups[name] = std::round(static_cast<double>(d) / wall * 100.0) / 100.0;
  }
  return {{"wall_s", wall},
          {"cpu_s", total},
          {"cpu_percent_of_core", total / wall * 100.0},
          {"cpu_s_by_process", per},
          {"main_web_process_cpu_s", main_web_cpu},
          {"main_web_process_cpu_s_by_thread", web_threads},
          {"ui_wakeups_per_s_by_thread", wakeups},
          {"processes", after.size()}};
}

// --- Statistics ----------------------------------------------------------------

inline double percentile(std::vector<double> v, double p) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  double rank = p / 100.0 * static_cast<double>(v.size() - 1);
  auto lo = static_cast<std::size_t>(std::floor(rank));
  auto hi = static_cast<std::size_t>(std::ceil(rank));
  return v[lo] + (v[hi] - v[lo]) * (rank - static_cast<double>(lo));
}

inline nlohmann::json summary(const std::vector<double>& v) {
  if (v.empty()) return {{"n", 0}};
  double sum = 0;
  for (double x : v) sum += x;
  return {{"n", v.size()},
          {"mean", sum / static_cast<double>(v.size())},
          {"p50", percentile(v, 50)},
          {"p95", percentile(v, 95)},
          {"p99", percentile(v, 99)},
          {"max", *std::max_element(v.begin(), v.end())},
          {"total", sum}};
}

inline bool write_json(const std::string& path, const nlohmann::json& j) {
  std::ofstream out(path);
  out << j.dump(2) << "\n";
  return static_cast<bool>(out);
}

// The colour of the banner at the top of the suite's real-sized pages
// (bench/benchsuite/pages.py): no other pixel of a board has it.
constexpr int kBannerRgb[3] = {255, 0, 128};

// When each child view first shows its page on screen, read from the window's
// pixels: after every paint of the window (its frame clock's after-paint), a
// strip at the top of each view not yet painted is read back from the X
// server and searched for the pages' banner colour. A view's own draw is no
// sign of its page: it draws its blank backing store until the page's first
// layout reaches it, and WebKitGTK has no first-paint signal. Both drivers
// watch alike; a view made again counts from its new widget.
class PaintWatch {
 public:
  using Views = std::function<std::vector<GtkWidget*>()>;
  PaintWatch(GtkWidget* toplevel, Views views, double t0) : m_top(toplevel), m_views(std::move(views)), m_t0(t0) {}
  // The frame clock is held: the window may go first.
  ~PaintWatch() {
    if (!m_id) return;
    g_signal_handler_disconnect(m_clock, m_id);
    g_object_unref(m_clock);
  }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  // Connects once the window has its frame clock (after it is realized).
  void arm() {
    if (m_id) return;
    m_clock = gtk_widget_get_frame_clock(m_top);
    if (!m_clock) return;
    g_object_ref(m_clock);
    m_id = g_signal_connect(m_clock, "after-paint",
                            G_CALLBACK(+[](GdkFrameClock*, gpointer self) { static_cast<PaintWatch*>(self)->check(); }),
                            this);
  }
  // Seconds after process start when every one of `expect` views showed its
  // page (the latest of them), or -1; `first` gets the earliest.
  double all_painted(std::size_t expect, double* first = nullptr) const {
    std::size_t n = 0;
    double last = -1, earliest = -1;
    for (GtkWidget* v : m_views()) {
      auto* t = static_cast<double*>(g_object_get_data(G_OBJECT(v), kKey));
      if (!t) continue;
      ++n;
      last = std::max(last, *t);
      if (earliest < 0 || *t < earliest) earliest = *t;
    }
    if (first) *first = earliest;
    return n >= expect ? last : -1;
  }
  // Each painted view's time in ms after process start, earliest first.
  std::vector<double> painted_ms() const {
    std::vector<double> out;
    for (GtkWidget* v : m_views()) {
      if (auto* t = static_cast<double*>(g_object_get_data(G_OBJECT(v), kKey))) out.push_back(*t * 1000);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  int reads() const { return m_reads; }

 private:
  static constexpr const char* kKey = "zt-bench-painted";

  void check() {
    GdkWindow* win = gtk_widget_get_window(m_top);
    if (!win) return;
    for (GtkWidget* v : m_views()) {
      if (g_object_get_data(G_OBJECT(v), kKey) || !gtk_widget_get_mapped(v)) continue;
      int x = 0, y = 0;
      if (!gtk_widget_translate_coordinates(v, m_top, 0, 0, &x, &y)) continue;
      const int w = gtk_widget_get_allocated_width(v);
      const int h = std::min(gtk_widget_get_allocated_height(v), 14);
      if (w < 8 || h < 6) continue;
      ++m_reads;
      GdkPixbuf* pb = gdk_pixbuf_get_from_window(win, x, y + 2, w, h - 2);
      if (!pb) continue;
      if (banner_pixels(pb) >= 40) {
        g_object_set_data_full(
            G_OBJECT(v), kKey, new double(boottime_seconds() - m_t0),
            +[](gpointer p) { delete static_cast<double*>(p); });
      }
      g_object_unref(pb);
    }
  }
  static int banner_pixels(GdkPixbuf* pb) {
    const int ch = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* px = gdk_pixbuf_read_pixels(pb);
    int n = 0;
    for (int row = 0; row < gdk_pixbuf_get_height(pb); ++row) {
      for (int col = 0; col < gdk_pixbuf_get_width(pb); ++col) {
        const guchar* p = px + row * stride + col * ch;
        if (std::abs(p[0] - kBannerRgb[0]) <= 3 && std::abs(p[1] - kBannerRgb[1]) <= 3 &&
            std::abs(p[2] - kBannerRgb[2]) <= 3)
          ++n;
      }
    }
    return n;
  }

  GtkWidget* m_top;
  Views m_views;
  double m_t0;
  GdkFrameClock* m_clock = nullptr;
  gulong m_id = 0;
  int m_reads = 0;
};

}  // namespace ztbench
