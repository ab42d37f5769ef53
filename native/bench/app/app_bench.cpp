// Drives the real application (the same library, configuration, registrations
// and embedded shell as the zentile executable) for one benchmark phase and
// writes what it measured as JSON to --out. The profile comes from
// XDG_DATA_HOME / XDG_CACHE_HOME, set by the calling script.
//
//   zt_bench_app seed     --records=FILE [--separate=1]  stores a board (JSON array) and user_lang (and
//                                                 the one-process-per-page setting), shows it once so
//                                                 that the start plan holds its views, then closes
//   zt_bench_app startup  --expect=N [--trace=1]  start -> shell loaded -> N panel views created -> loaded
//                                                 (--trace: the shell's own times of its events and messages,
//                                                 --settle=MS more after the last page loaded)
//                         [--painted=1]           also when each page shows on screen (the window's pixels)
//   zt_bench_app memory   --expect=N --settle=MS  PSS of the process tree once the pages settled
//                         [--show-tabs=1]         first shows every tab of every panel once (one view each)
//                         [--asleep=K]            first minimises the last K panels and lets their views sleep
//   every phase: [--cache-model=viewer|browser|web --web-memory-limit=MiB --conservative-pct=P
//                 --strict-pct=P --network-memory-limit=MiB]  the engine's memory levers
//   zt_bench_app idle     --expect=N --seconds=S  CPU time of the process tree with no input
//   zt_bench_app drag     --expect=N --drag-ms=MS pointer drag of the first panel's header (xdotool)
//   zt_bench_app rtt      --expect=N --count=C [--flood-s=S --wrk-script=F --wrk-out=F]
//
// Every phase also takes --out=FILE and --width/--height (window size).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "app_bench.h"
#include "core/commands.h"
#include "tests/support/child_process.h"

using nlohmann::json;
using namespace ztbench;
using namespace ztbench::app;

namespace {

// The application's own bridge port.
constexpr int kBridgePort = zt::kBridgePort;

// Times of the shell document and of every child web view, from process start.
struct Tracker {
  zt::WindowLayer* layer = nullptr;
  double t0 = 0;
  std::size_t expect = 0;
  double shell_loaded = -1;
  struct Child {
    Tracker* tracker = nullptr;
    double created = -1;
    double loaded = -1;
    // When its page's load started, committed and finished (the first of each).
    double started = -1, committed = -1, finished = -1;
  };
  std::map<std::string, Child> children;  // node addresses are stable
  double all_created = -1, all_loaded = -1;
  std::size_t loaded_count = 0;

  // Each label's view is marked when first seen: a view closed and made
  // again under the same label (a start-plan view the shell did not take)
  // counts from its new creation.
  void poll() {
    for (const auto& label : layer->webview_labels()) {
      zt::NativeView* view = nullptr;
      (void)layer->run_on_main(label, [&view](zt::NativeView* v) { view = v; });
      if (!view || g_object_get_data(G_OBJECT(view), "zt-bench-seen")) continue;
      g_object_set_data(G_OBJECT(view), "zt-bench-seen", GINT_TO_POINTER(1));
      Child& c = children[label];
      if (c.loaded >= 0) --loaded_count;
      c.tracker = this;
      c.loaded = -1;
      c.created = now_s() - t0;
      g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                         auto* child = static_cast<Child*>(data);
                         const double at = now_s() - child->tracker->t0;
                         double& first = ev == WEBKIT_LOAD_STARTED     ? child->started
                                         : ev == WEBKIT_LOAD_COMMITTED ? child->committed
                                                                       : child->finished;
                         if (first < 0) first = at;
                         if (ev != WEBKIT_LOAD_FINISHED || child->loaded >= 0) return;
                         child->loaded = now_s() - child->tracker->t0;
                         ++child->tracker->loaded_count;
                       }),
                       &c);
      // A page that finished loading before this poll saw its view.
      auto* wv = WEBKIT_WEB_VIEW(view);
      if (!webkit_web_view_is_loading(wv) && webkit_web_view_get_uri(wv) &&
          webkit_web_view_get_estimated_load_progress(wv) >= 1.0) {
        c.loaded = c.created;
        ++loaded_count;
      }
    }
    if (shell_loaded < 0) return;
    if (children.size() < expect) return;
    // Views made before the shell loaded (from the start plan) count from
    // their creation; the latest one is when all exist.
    all_created = expect == 0 ? shell_loaded : 0;
    for (const auto& [label, c] : children) all_created = std::max(all_created, c.created);
    if (loaded_count >= expect) {
      all_loaded = all_created;
      for (const auto& [label, c] : children) all_loaded = std::max(all_loaded, c.loaded);
    } else {
      all_loaded = -1;
    }
  }
  bool settled_start() {
    poll();
    return shell_loaded >= 0 && all_loaded >= 0;
  }
};

// --- Phases ----------------------------------------------------------------------

int phase_seed(WebKitWebView* shell, const Args& args, json& out) {
  std::string records = read_text(args.get("records"));
  if (json::parse(records, nullptr, false).is_discarded()) {
    out["error"] = "records file is not JSON";
    return 2;
  }
  std::string body = "localStorage.setItem('miniPantallasState', " + json(records).dump() +
                     "); localStorage.setItem('user_lang', 'en');"
                     " localStorage.setItem('zt_proceso_separado', " +
                     std::string(args.num("separate", 0) ? "'1'" : "'0'") +
                     ");"
                     " return JSON.parse(localStorage.getItem('miniPantallasState')).length;";
  std::string err;
  auto n = shell_json(shell, body, 10000, &err);
  if (!n) {
    out["error"] = err;
    return 3;
  }
  out["stored_records"] = *n;
  // Closing the window right after the write can lose it (the network process
  // goes before it wrote the database): wait until the database is on disk.
  std::string dir = std::string(g_get_user_data_dir()) + "/" + std::string(zt::kIdentifier) + "/localstorage";
  bool on_disk = wait_until(
      [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
          if (e.path().extension() == ".localstorage" && e.file_size(ec) > 0) return true;
        }
        return false;
      },
      15000, 50);
  out["database_on_disk"] = on_disk;
  if (!on_disk) return 4;
  // A returning user's start: the board is shown once, so that the host keeps
  // the start plan of its views (the shell hands it over a second after they
  // settle) and the stored records carry the tab keys that name them.
  const std::size_t shown = out["stored_records"].get<std::size_t>();
  if (shown > 0) {
    (void)eval_js(shell, "location.reload(); return true;", 2000);
    const auto plan_file =
        std::filesystem::path(g_get_user_data_dir()) / std::string(zt::kIdentifier) / "start-plan.json";
    std::size_t planned = 0;
    wait_until(
        [&] {
          std::ifstream in(plan_file);
          json plan = json::parse(in, nullptr, false);
          planned = plan.is_object() && plan["views"].is_array() ? plan["views"].size() : 0;
          return planned >= shown;
        },
        30000, 50);
    out["start_plan_views"] = planned;
    if (planned < shown) return 7;
  }
  run_loop_for(1000);
  return 0;
}

int phase_memory(WebKitWebView* shell, Tracker& tracker, const Args& args, json& out) {
  if (args.num("show-tabs", 0)) {
    // A restored panel makes only its active tab's view; every other tab gets
    // its own the first time it shows. Show each once, then the first again.
    static constexpr char kShowTabs[] = R"JS(
      const { state } = await import('/modules/state.js');
      const { cambiarTab } = await import('/modules/tabs-panel.js');
      let views = 0;
      for (const d of state.pantallas) {
        const n = Array.isArray(d.tabs) ? d.tabs.length : 1;
        for (let i = 1; i < n; i++) await cambiarTab(d, i);
        if (n > 1) await cambiarTab(d, 0);
        views += n;
      }
      return views;)JS";
    std::string err;
    auto views = shell_json(shell, kShowTabs, 15000, &err);
    if (!views) {
      out["error"] = "showing the tabs failed: " + err;
      return 7;
    }
    const auto want = views->get<std::size_t>();
    out["tab_views"] = want;
    if (!wait_until(
            [&] {
              tracker.poll();
              return tracker.children.size() >= want && tracker.loaded_count >= want;
            },
            30000, 20)) {
      out["error"] = "not every tab's view loaded";
      return 8;
    }
  }
  if (int asleep = args.num("asleep", 0); asleep > 0) {
    // Minimise the last `asleep` panels with the sleep setting at a few
    // milliseconds: the owner closes their views on its next passes.
    std::string err;
    auto done = shell_json(shell,
                           "localStorage.setItem('zt_dormir_min', '0.001');"
                           "const btns = [...document.querySelectorAll('.min-btn')].slice(-" +
                               std::to_string(asleep) +
                               ");"
                               "for (const b of btns) b.click();"
                               "return btns.length;",
                           10000, &err);
    if (!done || done->get<int>() != asleep) {
      out["error"] = "minimising the panels failed: " + err;
      return 9;
    }
    const std::size_t awake = tracker.expect - static_cast<std::size_t>(asleep);
    if (!wait_until([&] { return tracker.layer->webview_labels().size() <= awake; }, 20000, 20)) {
      out["error"] = "the minimised panels' views did not sleep";
      return 10;
    }
    out["views_after_sleep"] = tracker.layer->webview_labels().size();
  }
  run_loop_for(args.num("settle", 6000));
  out["memory"] = tree_memory(getpid());
  return 0;
}

int phase_idle(WebKitWebView* shell, const Args& args, json& out) {
  run_loop_for(args.num("settle", 6000));
  // What the shell sends to the host meanwhile, by kind (one JSON.parse per message).
  std::string err;
  auto installed = shell_json(shell, count_messages_js("__ztIdle") + "return true;", 10000, &err);
  out["idle"] = measure_idle_cpu(args.num("seconds", 60), shell);
  if (installed) {
    if (auto c = shell_json(shell, "return window.__ztIdle.counts;", 10000, &err)) out["messages"] = *c;
  }
  return 0;
}

// Sequential invokes of a cheap command from the shell, `count` of them (or
// as many as fit in `ms`), with the shell's animation frames meanwhile. The
// per-call times are the gaps between arrivals at the dispatcher.
std::optional<json> round_trips(WebKitWebView* shell, CommandTimes& times, int count, int ms, std::string* err) {
  std::string body = "const count = " + std::to_string(count > 0 ? count + 1 : 0) + ", ms = " + std::to_string(ms) +
                     R"JS(;
    const z = window.__ZENTILE__;
    const frames = [];
    let on = true, calls = 0, token = null;
    const tick = (ts) => { frames.push(ts); if (on) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    const t0 = performance.now(), end = t0 + ms;
    for (; count > 0 ? calls < count : performance.now() < end; calls++) token = await z.invoke('get_bridge_token');
    const total = performance.now() - t0;
    on = false;
    return { calls, frames, total, token };
  )JS";
  times.token_arrivals_us.clear();
  times.stamping = true;
  auto r = shell_json(shell, body, std::max(ms, count * 50) + 30000, err);
  times.stamping = false;
  if (!r) return std::nullopt;
  std::vector<double> gaps;
  const auto& t = times.token_arrivals_us;
  for (std::size_t i = 1; i < t.size(); ++i) gaps.push_back((t[i] - t[i - 1]) / 1000.0);
  json o;
  o["calls"] = gaps.size();
  o["call_ms"] = summary(gaps);
  o["total_ms"] = summary(gaps)["total"];
  o["shell_clock_total_ms"] = (*r)["total"];
  o["frame_intervals_ms"] = summary(diffs((*r)["frames"]));
  o["token"] = (*r)["token"];
  return o;
}

int phase_rtt(WebKitWebView* shell, CommandTimes& times, bool port_was_taken, const Args& args, json& out) {
  run_loop_for(args.num("settle", 6000));
  std::string err;
  auto quiet = round_trips(shell, times, args.num("count", 1000), 0, &err);
  if (!quiet) {
    out["error"] = "round trips: " + err;
    return 3;
  }
  std::string token = (*quiet)["token"].get<std::string>();
  quiet->erase("token");
  out["quiet"] = *quiet;

  int flood_s = args.num("flood-s", 0);
  if (flood_s <= 0) return 0;
  if (port_was_taken) {
    out["flood_error"] = "127.0.0.1:14233 was already taken by another process; no flood";
    return 0;
  }
  if (!wait_until([] { return port_listening(kBridgePort); }, 5000, 50)) {
    out["flood_error"] = "the bridge never listened";
    return 0;
  }
  std::string wrk_out = args.get("wrk-out", "/dev/null");
  std::string wrk = "exec wrk -t2 -c16 -d" + std::to_string(flood_s) + "s --latency -s '" + args.get("wrk-script") +
                    "' 'http://127.0.0.1:" + std::to_string(kBridgePort) + "/log?t=" + token + "' >'" + wrk_out +
                    "' 2>&1";
  zt::support::ChildProcess flooder({"/bin/sh", "-c", wrk});
  if (!flooder.started()) {
    out["flood_error"] = flooder.error();
    return 0;
  }
  run_loop_for(1000);
  auto flood = round_trips(shell, times, 0, (flood_s - 2) * 1000, &err);
  flooder.wait(flood_s * 1000 + 15000, 50);
  if (!flood) {
    out["flood_error"] = "round trips during the flood: " + err;
    return 0;
  }
  flood->erase("token");
  out["flood"] = *flood;
  out["flood"]["wrk_output"] = read_text(wrk_out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args args = parse_args(argc, argv);
  Tracker tracker;
  tracker.t0 = process_start_seconds(getpid());
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string out_path = args.get("out", "/dev/stdout");
  json out;
  out["phase"] = args.phase;

  bool port_was_taken = port_listening(kBridgePort);
  zt::AppConfig config = zt::build_config_on_thread(zt::embedded_shell_files(), zt::window_icon_rgba());
  config.main_window.width = args.num("width", 1280);
  config.main_window.height = args.num("height", 760);
  auto layer = zt::create_window_layer();
  zt::register_application(*layer, config);
  // The engine's memory levers, to measure them (the application's own
  // settings when none is given).
  zt::EngineTuning tuning;
  if (auto m = args.get("cache-model"); !m.empty()) {
    tuning.cache_model = m == "viewer"    ? zt::EngineTuning::CacheModel::DocumentViewer
                         : m == "browser" ? zt::EngineTuning::CacheModel::DocumentBrowser
                                          : zt::EngineTuning::CacheModel::WebBrowser;
  }
  tuning.web_memory_limit_mib =
      static_cast<unsigned>(args.num("web-memory-limit", static_cast<int>(tuning.web_memory_limit_mib)));
  tuning.web_conservative_threshold = args.num("conservative-pct", 0) / 100.0;
  tuning.web_strict_threshold = args.num("strict-pct", 0) / 100.0;
  tuning.network_memory_limit_mib =
      static_cast<unsigned>(args.num("network-memory-limit", static_cast<int>(tuning.network_memory_limit_mib)));
  layer->set_engine_tuning(tuning);
  out["engine_tuning"] = {{"cache_model", args.get("cache-model", "default")},
                          {"web_memory_limit_mib", tuning.web_memory_limit_mib},
                          {"web_conservative_threshold", tuning.web_conservative_threshold},
                          {"web_strict_threshold", tuning.web_strict_threshold},
                          {"network_memory_limit_mib", tuning.network_memory_limit_mib}};
  // The application's own dispatcher, timed.
  CommandTimes times;
  times.t0 = tracker.t0;
  zt::WindowLayer* lp = layer.get();
  layer->set_command_dispatcher([lp, &times](std::string_view command, const json& cargs) {
    auto start = std::chrono::steady_clock::now();
    if (!times.first_arrival_ms.contains(std::string(command))) {
      times.first_arrival_ms[std::string(command)] = (now_s() - times.t0) * 1000.0;
    }
    if (times.stamping && command == "get_bridge_token") {
      times.token_arrivals_us.push_back(std::chrono::duration<double, std::micro>(start.time_since_epoch()).count());
    }
    auto r = zt::dispatch_command(lp->host_ops(), command, cargs);
    if (times.recording) {
      times.micros[std::string(command)].push_back(
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return r;
  });
  if (auto r = layer->start(config); !r) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 1;
  }
  tracker.layer = layer.get();
  tracker.expect = static_cast<std::size_t>(args.num("expect", 0));
  WebKitWebView* shell = view_of(*layer, "main");
  if (args.phase == "startup" && args.num("trace", 0)) {
    // Diagnosis only (never in the suite's figures): the shell's own clock at
    // DOMContentLoaded, load and every message it sends to the host.
    static constexpr char kTrace[] = R"JS((() => {
      const t = (window.__ztTrace = []);
      const mark = (k) => t.push([k, Math.round(performance.now())]);
      mark('document start');
      document.addEventListener('DOMContentLoaded', () => mark('DOMContentLoaded'));
      window.addEventListener('load', () => mark('load'));
      const proto = Object.getPrototypeOf(window.webkit.messageHandlers.zentile);
      const post = proto.postMessage;
      proto.postMessage = function (m) {
        try { const o = JSON.parse(m); mark(o.kind === 'invoke' ? o.cmd : o.kind + ':' + o.op); } catch (e) {}
        return post.call(this, m);
      };
    })();)JS";
    auto* script = webkit_user_script_new(kTrace, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(shell), script);
    webkit_user_script_unref(script);
  }
  g_signal_connect(shell, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                     auto* t = static_cast<Tracker*>(data);
                     if (ev == WEBKIT_LOAD_FINISHED && t->shell_loaded < 0) t->shell_loaded = now_s() - t->t0;
                   }),
                   &tracker);

  const bool painted = args.num("painted", 0) != 0;
  PaintWatch paints(
      gtk_widget_get_toplevel(GTK_WIDGET(shell)),
      [lp] {
        std::vector<GtkWidget*> views;
        for (const auto& label : lp->webview_labels()) {
          if (WebKitWebView* v = view_of(*lp, label)) views.push_back(GTK_WIDGET(v));
        }
        return views;
      },
      tracker.t0);
  auto settled = [&] {
    if (!painted) return tracker.settled_start();
    paints.arm();
    return tracker.settled_start() && paints.all_painted(tracker.expect) >= 0;
  };
  int rc = 0;
  bool started = wait_until(settled, args.num("start-timeout", 60000), 20);
  if (started && tracker.expect > 0) {
    // The shell may still close a view it did not want and make it again:
    // a moment more, then the figures of the views that stayed.
    wait_until([&] { return tracker.poll(), false; }, 1500, 20);
    started = wait_until(settled, args.num("start-timeout", 60000), 20);
  }
  if (painted) {
    double first = -1;
    const double all = paints.all_painted(tracker.expect, &first);
    out["all_painted_ms"] = all * 1000;
    out["first_painted_ms"] = first * 1000;
    out["painted_ms"] = paints.painted_ms();
    out["pixel_reads"] = paints.reads();
  }
  out["shell_loaded_ms"] = tracker.shell_loaded * 1000;
  out["all_created_ms"] = tracker.all_created * 1000;
  out["all_loaded_ms"] = tracker.all_loaded * 1000;
  double first_created = -1;
  for (const auto& [label, c] : tracker.children) {
    if (first_created < 0 || c.created < first_created) first_created = c.created;
  }
  out["first_created_ms"] = first_created * 1000;
  // Each view's creation and its page's load started, committed and
  // finished, in ms from process start (-1000: not seen).
  json events = json::object();
  for (const auto& [label, c] : tracker.children) {
    events[label] = {c.created * 1000, c.started * 1000, c.committed * 1000, c.finished * 1000};
  }
  out["child_load_events_ms"] = events;
  out["child_views"] = tracker.children.size();
  out["children_loaded"] = tracker.loaded_count;
  if (!started) {
    out["error"] = "start did not complete: shell loaded " + std::to_string(tracker.shell_loaded >= 0) + ", " +
                   std::to_string(tracker.children.size()) + " of " + std::to_string(tracker.expect) + " views, " +
                   std::to_string(tracker.loaded_count) + " loaded";
    rc = 5;
  } else {
    std::string err;
    bool ready = wait_until(
        [&] {
          auto r = eval_js(
              shell, "return typeof window.__ZENTILE__ === 'object' && document.readyState === 'complete';", 2000);
          return r && *r == "true";
        },
        15000, 10);
    if (!ready) {
      out["error"] = "the shell's script interface never appeared";
      rc = 6;
    } else if (args.phase == "seed") {
      rc = phase_seed(shell, args, out);
    } else if (args.phase == "startup") {
      if (args.num("trace", 0)) {
        std::string err;
        // --settle=MS: the trace goes on that long after every page loaded.
        if (int settle = args.num("settle", 0); settle > 0) run_loop_for(settle);
        if (auto t = shell_json(shell, "return window.__ztTrace || null;", 5000, &err)) out["shell_trace_ms"] = *t;
        // The document's own times: its response, parsed, DOMContentLoaded done and load.
        static constexpr char kNavigation[] = R"JS(
            const n = performance.getEntriesByType('navigation')[0];
            return n ? { response_end: Math.round(n.responseEnd), interactive: Math.round(n.domInteractive),
                         content_loaded: Math.round(n.domContentLoadedEventEnd), load: Math.round(n.loadEventStart) } : null;
        )JS";
        if (auto t = shell_json(shell, kNavigation, 5000, &err)) out["shell_navigation_ms"] = *t;
        out["first_command_arrival_ms"] = times.first_arrival_ms;
      }
    } else if (args.phase == "memory") {
      rc = phase_memory(shell, tracker, args, out);
    } else if (args.phase == "idle") {
      rc = phase_idle(shell, args, out);
    } else if (args.phase == "drag") {
      rc = phase_drag(shell, layer.get(), times, args, out);
    } else if (args.phase == "rtt") {
      rc = phase_rtt(shell, times, port_was_taken, args, out);
    } else {
      out["error"] = "unknown phase " + args.phase;
      rc = 2;
    }
  }
  // Where the panels' views are, so the bare reference can lay its own alike.
  json rects = json::object();
  for (const auto& label : layer->webview_labels()) {
    if (auto r = layer->webview_rect(label)) rects[label] = {r->x, r->y, r->width, r->height};
  }
  out["child_rects"] = rects;
  out["exit_code"] = rc;
  write_json(out_path, out);
  // Close the window as a user would: the shell's storage is flushed.
  layer->quit();
  // The web processes end with their views; only the network process stays with the context.
  wait_until([] { return process_tree(getpid()).size() <= 2; }, 5000, 50);
  return rc;
}
