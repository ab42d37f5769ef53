// The drag phase of the application benchmark: a real pointer drag (xdotool)
// of the first panel's header, in steps: instrument the shell, watch where
// GTK puts the dragged view and where a host that follows the lifted panel
// puts it, watch the window's paints, drag, then report.
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app_bench.h"
#include "tests/support/child_process.h"

using nlohmann::json;

namespace ztbench::app {
namespace {

double wall_ms() { return static_cast<double>(g_get_real_time()) / 1000.0; }

// One signal handler, disconnected at disconnect() or when this goes.
class SignalConnection {
 public:
  SignalConnection() = default;
  ~SignalConnection() { disconnect(); }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  void connect(gpointer instance, const char* signal, GCallback handler, gpointer data) {
    disconnect();
    m_instance = instance;
    m_id = g_signal_connect(instance, signal, handler, data);
  }
  void disconnect() {
    if (m_id) g_signal_handler_disconnect(m_instance, m_id);
    m_id = 0;
  }

 private:
  gpointer m_instance = nullptr;
  gulong m_id = 0;
};

// The shell's side, run before the drag: counts the messages to the host
// while the button is down, records the animation frames and each move of
// the dragged panel's record (the element stays put while the host moves a
// lifted panel), and answers where the drag handle is and the view's label.
constexpr char kInstrumentDrag[] = R"JS(
    const recs = JSON.parse(localStorage.getItem('miniPantallasState'));
    const id = recs[0].id;
    const panel = document.getElementById('pantalla-' + id);
    const handle = panel.querySelector('.drag-handle');
    const b = (window.__ztBench = { frames: [], down: false, done: false, moves: 0, maxShift: 0 });
    // Where the panel is: its record (the element stays put while the host
    // moves a lifted panel).
    const { buscarPantalla } = await import('/modules/state.js');
    const rec = () => buscarPantalla(id);
    const left0 = rec().x, top0 = rec().y;
    window.__ztDragMessages.on = false;
    const tick = (ts) => { if (b.down) b.frames.push(ts); if (!b.done) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    window.addEventListener('pointerdown', () => {
      b.down = true; window.__ztDragMessages.on = true; b.t0 = performance.now(); b.downAt = performance.timeOrigin + b.t0;
    }, true);
    // When the shell heard of the first pointer move (the wall clock).
    window.addEventListener('pointermove', () => {
      if (b.down && b.firstMoveAt === undefined) b.firstMoveAt = performance.timeOrigin + performance.now();
    }, true);
    // Every move of the panel, on the wall clock the host's allocations use
    // (this listener runs after the drag's own, which moves the record).
    b.panelMoves = [];
    window.addEventListener('pointermove', () => {
      if (!b.down) return;
      b.moves++;
      const dx = rec().x - left0, dy = rec().y - top0;
      b.maxShift = Math.max(b.maxShift, Math.hypot(dx, dy));
      const last = b.panelMoves[b.panelMoves.length - 1];
      if (!last || last[1] !== dx || last[2] !== dy) b.panelMoves.push([performance.timeOrigin + performance.now(), dx, dy]);
    });
    window.addEventListener('pointerup', () => {
      b.down = false; window.__ztDragMessages.on = false; b.done = true; b.t1 = performance.now();
    }, true);
    // The view owner's passes (each reads every panel), timed while the
    // button is down; and at rest, with the board's style made dirty before
    // each pass as a frame's changes would.
    const { registrarPaso } = await import('/modules/vistas/pedidos.js');
    const { reconciliar } = await import('/modules/vistas/reconciliar.js');
    b.pass = { n: 0, ms: 0, max: 0 };
    // The mean of 100 of `step`, in ms.
    const mean = (step) => {
      const t = performance.now();
      for (let i = 0; i < 100; i++) step(i);
      return (performance.now() - t) / 100;
    };
    const dirty = (i) => document.body.style.setProperty('--zt-bench-dirty', String(i));
    b.pass.rest_clean_mean_ms = mean(() => reconciliar());
    b.pass.rest_mean_ms = mean((i) => { dirty(i); reconciliar(); });
    b.pass.restyle_mean_ms = mean((i) => { dirty(i); void document.body.offsetWidth; });
    document.body.style.removeProperty('--zt-bench-dirty');
    registrarPaso(() => {
      const t = performance.now();
      try {
        reconciliar();
      } finally {
        if (b.down) {
          const d = performance.now() - t;
          b.pass.n++; b.pass.ms += d; b.pass.max = Math.max(b.pass.max, d);
        }
      }
    });
    // When the lift was asked for (the wall clock, as the host's readings).
    const handler = Object.getPrototypeOf(window.webkit.messageHandlers.zentile);
    const counted = handler.postMessage;
    handler.postMessage = function (m) {
      if (b.down && b.liftAt === undefined && m.includes('"lift"')) b.liftAt = performance.timeOrigin + performance.now();
      return counted.call(this, m);
    };
    const { webviewsActivos } = await import('/modules/webviews.js');
    const r = handle.getBoundingClientRect();
    return { id, label: webviewsActivos.get(id)?.label ?? null, x: r.left + r.width / 2, y: r.top + r.height / 2, panels: recs.length };
  )JS";

// Where GTK puts the dragged panel's view, and when (the wall clock, as the
// shell's timeOrigin + now()): how far the view lags behind its panel.
class ViewAllocations {
 public:
  explicit ViewAllocations(GtkWidget* view) {
    if (!view) return;
    // GtkOverlay gives each overlay child a window of its own, moves that
    // window, and allocates the child at 0, 0 inside it.
    gdk_window_get_position(gtk_widget_get_parent_window(view), &m_x0, &m_y0);
    m_allocated.connect(view, "size-allocate", G_CALLBACK(+[](GtkWidget* w, GdkRectangle*, gpointer data) {
                          int x = 0;
                          int y = 0;
                          gdk_window_get_position(gtk_widget_get_parent_window(w), &x, &y);
                          static_cast<ViewAllocations*>(data)->m_at.push_back(
                              {wall_ms(), static_cast<double>(x), static_cast<double>(y)});
                        }),
                        this);
  }
  void stop() { m_allocated.disconnect(); }
  // [ms, dx, dy] against the place before the drag.
  json offsets() const {
    json out = json::array();
    for (const auto& [t, x, y] : m_at) out.push_back({t, x - m_x0, y - m_y0});
    return out;
  }

 private:
  SignalConnection m_allocated;
  int m_x0 = 0, m_y0 = 0;
  std::vector<std::array<double, 3>> m_at;  // ms, x, y
};

// A host that follows a lifted panel itself takes the pointer's moves before
// the shell sees them: where its view goes after each move that reaches the
// host, on the same wall clock (read just after the host's own handler has
// placed it).
class HostMoves {
 public:
  HostMoves(WebKitWebView* shell, zt::WindowLayer* layer, const std::string& label) : m_layer(layer), m_label(label) {
    if (!label.empty()) m_r0 = layer->webview_rect(label);
    if (!m_r0) return;
    m_motion.connect(shell, "motion-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventMotion*, gpointer data) -> gboolean {
                       static_cast<HostMoves*>(data)->on_motion();
                       return FALSE;
                     }),
                     this);
  }
  // The readings still queued hold this object.
  ~HostMoves() {
    stop();
    drain();
  }
  // No more moves are watched.
  void stop() { m_motion.disconnect(); }
  // Runs the main loop until every move's reading has been taken.
  void drain() {
    while (m_pending > 0) g_main_context_iteration(nullptr, TRUE);
  }
  int pointer_moves() const { return m_pointer_moves; }
  const std::vector<std::array<double, 3>>& at() const { return m_at; }

 private:
  void on_motion() {
    m_pointer_moves++;
    m_t = wall_ms();
    m_pending++;
    m_before = m_layer->webview_rect(m_label);
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer d) -> gboolean {
          static_cast<HostMoves*>(d)->after_motion();
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  void after_motion() {
    m_pending--;
    // Only a place the host gave it for this very move (the shell's own
    // moves arrive later, as messages, and are timed by the shell).
    auto r = m_layer->webview_rect(m_label);
    if (!r || r == m_before) return;
    const double dx = r->x - m_r0->x;
    const double dy = r->y - m_r0->y;
    if (m_at.empty() || m_at.back()[1] != dx || m_at.back()[2] != dy) m_at.push_back({m_t, dx, dy});
  }

  zt::WindowLayer* m_layer;
  std::string m_label;
  std::optional<zt::Rect> m_r0;
  SignalConnection m_motion;
  std::vector<std::array<double, 3>> m_at;  // ms, dx, dy
  int m_pointer_moves = 0;
  int m_pending = 0;
  double m_t = 0;
  std::optional<zt::Rect> m_before;  // the view's place as the move arrived
};

// Every paint of the window meanwhile: what the user sees move.
class WindowPaints {
 public:
  explicit WindowPaints(WebKitWebView* shell) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(gtk_widget_get_toplevel(GTK_WIDGET(shell)));
    if (!clock) return;
    m_painted.connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                        static_cast<WindowPaints*>(data)->m_at.push_back(wall_ms());
                      }),
                      this);
  }
  void stop() { m_painted.disconnect(); }
  // The first paint at or after `t` (wall ms), or -1.
  double first_at_or_after(double t) const {
    auto it = std::lower_bound(m_at.begin(), m_at.end(), t);
    return it == m_at.end() ? -1 : *it;
  }
  // The gaps between paints from the panel's first move to its last.
  json intervals_between(const json& panel_moves) const {
    json out = json::array();
    if (panel_moves.empty()) return out;
    const double first = panel_moves.front()[0].get<double>();
    const double last = panel_moves.back()[0].get<double>();
    for (std::size_t i = 1; i < m_at.size(); ++i) {
      if (m_at[i - 1] >= first && m_at[i] <= last + 50) out.push_back(m_at[i] - m_at[i - 1]);
    }
    return out;
  }

 private:
  SignalConnection m_painted;
  std::vector<double> m_at;
};

// The xdotool command of the drag from (hx, hy) on the screen, at 60 moves a
// second for `drag_ms`: a move a few pixels away right after the press (as a
// hand that presses and moves at once: what follows then is the
// application's own lag), then a loop over the neighbours, 1.5 sweeps right
// and back and one sweep down and back.
std::vector<std::string> drag_command(int hx, int hy, int drag_ms) {
  const int steps = drag_ms * 60 / 1000;
  constexpr int kAwayX = 6, kAwayY = 2;
  std::vector<std::string> cmd = {"xdotool", "mousemove", "--sync", std::to_string(hx), std::to_string(hy), "sleep",
                                  "0.3",     "mousedown", "1"};
  for (int i = 0; i <= steps; ++i) {
    double t = static_cast<double>(i) / steps;
    int x = hx + kAwayX + static_cast<int>(std::lround(360 * (0.5 - 0.5 * std::cos(2 * M_PI * 1.5 * t))));
    int y = hy + kAwayY + static_cast<int>(std::lround(220 * (0.5 - 0.5 * std::cos(2 * M_PI * t))));
    cmd.insert(cmd.end(), {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.0166"});
  }
  cmd.insert(cmd.end(), {"mouseup", "1"});
  return cmd;
}

// When the button went down on the shell's widget, when the first pointer
// move after it came, and the first that left the press's place (the drag's
// script may begin with a move to where the press was), as GTK got them
// (wall ms).
class Press {
 public:
  explicit Press(WebKitWebView* shell) {
    m_pressed.connect(shell, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) {
                        auto* self = static_cast<Press*>(data);
                        if (self->m_at < 0) {
                          self->m_at = wall_ms();
                          self->m_x = e->x_root;
                          self->m_y = e->y_root;
                        }
                        return FALSE;
                      }),
                      this);
    m_moved.connect(shell, "motion-notify-event", G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer data) {
                      auto* self = static_cast<Press*>(data);
                      if (self->m_at < 0) return FALSE;
                      if (self->m_move < 0) self->m_move = wall_ms();
                      if (self->m_away < 0 && (e->x_root != self->m_x || e->y_root != self->m_y))
                        self->m_away = wall_ms();
                      return FALSE;
                    }),
                    this);
  }
  double at() const { return m_at; }
  double first_move() const { return m_move; }
  double first_move_away() const { return m_away; }

 private:
  SignalConnection m_pressed, m_moved;
  double m_at = -1, m_move = -1, m_away = -1;
  double m_x = 0, m_y = 0;
};

// How the drag started: from the press, and from the first pointer move, to
// the first paint of the window once the panel's page had moved on screen
// (GTK first allocated its view away from its place: the shell's record moves
// first, but a panel waiting to be lifted stands still), and the shell's
// first frames.
json drag_start(const Press& press, const WindowPaints& paints, const json& view_offsets, const json& panel_moves,
                const json& shell_frames) {
  json out;
  double moved = -1;
  for (const auto& o : view_offsets) {
    if (std::abs(o[1].get<double>()) + std::abs(o[2].get<double>()) >= 1) {
      moved = o[0].get<double>();
      break;
    }
  }
  out["first_view_move_after_press_ms"] = press.at() < 0 || moved < 0 ? -1 : moved - press.at();
  const double frame = moved < 0 ? -1 : paints.first_at_or_after(moved);
  out["press_wall_ms"] = press.at();
  out["first_pointer_move_after_press_ms"] = press.first_move() < 0 ? -1 : press.first_move() - press.at();
  out["first_panel_move_after_press_ms"] =
      press.at() < 0 || panel_moves.empty() ? -1 : panel_moves.front()[0].get<double>() - press.at();
  out["press_to_first_moved_frame_ms"] = press.at() < 0 || frame < 0 ? -1 : frame - press.at();
  out["first_move_to_first_moved_frame_ms"] = frame < 0 || press.first_move() < 0 ? -1 : frame - press.first_move();
  // The panel cannot move before the pointer leaves the press's place.
  out["first_move_away_after_press_ms"] =
      press.at() < 0 || press.first_move_away() < 0 ? -1 : press.first_move_away() - press.at();
  out["first_move_away_to_first_moved_frame_ms"] =
      frame < 0 || press.first_move_away() < 0 ? -1 : frame - press.first_move_away();
  json first = json::array();
  const auto gaps = diffs(shell_frames);
  for (std::size_t i = 0; i < gaps.size() && i < 6; ++i) first.push_back(gaps[i]);
  out["first_shell_frame_intervals_ms"] = first;
  // The first window paints and panel moves after the press, for a timeline of the start.
  json paints_after = json::array();
  json moves_after = json::array();
  if (press.at() >= 0) {
    for (double t = paints.first_at_or_after(press.at()); t >= 0 && paints_after.size() < 6;
         t = paints.first_at_or_after(t + 0.001)) {
      paints_after.push_back(t - press.at());
    }
    for (std::size_t i = 0; i < panel_moves.size() && i < 4; ++i) {
      moves_after.push_back(panel_moves[i][0].get<double>() - press.at());
    }
  }
  out["first_paints_after_press_ms"] = paints_after;
  out["first_panel_moves_after_press_ms"] = moves_after;
  return out;
}

// CPU time of this process and of its whole tree over the drag.
struct CpuOverDrag {
  std::map<pid_t, Proc> before, after;
  double wall0 = 0, wall = 0;
  void start() {
    tree_cpu_seconds(getpid(), &before);
    wall0 = now_s();
  }
  void stop() {
    wall = now_s() - wall0;
    tree_cpu_seconds(getpid(), &after);
  }
  void report(json& out) const {
    double ui = 0, tree = 0;
    json per_process = json::array();
    for (const auto& [pid, p] : after) {
      auto it = before.find(pid);
      double d = p.cpu_seconds - (it == before.end() ? 0.0 : it->second.cpu_seconds);
      tree += d;
      if (pid == getpid()) ui = d;
      per_process.push_back({{"pid", pid}, {"comm", p.comm}, {"cpu_percent", d / wall * 100.0}});
    }
    out["cpu_per_process"] = per_process;
    out["wall_s"] = wall;
    out["ui_cpu_percent"] = ui / wall * 100.0;
    out["tree_cpu_percent"] = tree / wall * 100.0;
  }
};

// The panel's moves as the shell saw them and as the host placed its view,
// on one clock; with the largest shift of either.
json panel_moves_of(const json& shell_side, const HostMoves& host, double* max_shift) {
  *max_shift = shell_side["maxShift"].get<double>();
  json moves = shell_side["panelMoves"];
  for (const auto& [t, dx, dy] : host.at()) {
    *max_shift = std::max(*max_shift, std::hypot(dx, dy));
    moves.push_back({t, dx, dy});
  }
  std::sort(moves.begin(), moves.end(),
            [](const json& a, const json& b) { return a[0].get<double>() < b[0].get<double>(); });
  return moves;
}

// What the shell counted: its frames, the messages per frame.
void report_shell_side(const json& b, json& out) {
  out["drag_ms"] = b.value("t1", 0.0) - b.value("t0", 0.0);
  out["frames"] = b["frames"].size();
  out["frame_intervals_ms"] = diffs(b["frames"]);
  out["messages"] = b["counts"];
  const double frames = static_cast<double>(b["frames"].size());
  json per_frame = json::object();
  for (auto& [k, v] : b["counts"].items()) per_frame[k] = frames > 0 ? v.get<double>() / frames : 0.0;
  out["messages_per_frame"] = per_frame;
}

void report_command_times(CommandTimes& times, json& out) {
  json cmd_times = json::object();
  for (const auto& [name, v] : times.micros) cmd_times[name] = summary(v);
  out["command_main_thread_us"] = cmd_times;
  out["clip_main_thread_us"] = times.micros["set_webview_clip"];
}

}  // namespace

int phase_drag(WebKitWebView* shell, zt::WindowLayer* layer, CommandTimes& times, const Args& args, json& out) {
  run_loop_for(args.num("settle", 6000));
  std::string err;
  auto target = shell_json(shell, count_messages_js("__ztDragMessages") + kInstrumentDrag, 10000, &err);
  if (!target) {
    out["error"] = "instrumenting the shell: " + err;
    return 3;
  }
  const std::string label = (*target)["label"].is_string() ? (*target)["label"].get<std::string>() : "";
  GtkWidget* dragged = label.empty() ? nullptr : GTK_WIDGET(view_of(*layer, label));
  ViewAllocations allocs(dragged);
  HostMoves host_moves(shell, layer, label);

  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(shell)), &ox, &oy);
  const int drag_ms = args.num("drag-ms", 3000);
  const auto cmd = drag_command(ox + static_cast<int>((*target)["x"].get<double>()),
                                oy + static_cast<int>((*target)["y"].get<double>()), drag_ms);

  WindowPaints paints(shell);
  Press press(shell);
  CpuOverDrag cpu;
  cpu.start();
  times.recording = true;
  const int status = zt::support::run_to_end(cmd, drag_ms + 15000, &err, 50);
  times.recording = false;
  paints.stop();
  cpu.stop();
  host_moves.stop();
  run_loop_for(300);
  host_moves.drain();
  allocs.stop();

  out["view_allocations"] = allocs.offsets();
  auto got = shell_json(
      shell, "const b = window.__ztBench; b.done = true; b.counts = window.__ztDragMessages.counts; return b;", 10000,
      &err);
  if (status != 0 || !got) {
    out["error"] = "xdotool status " + std::to_string(status) + " " + err;
    return 4;
  }
  const json& b = *got;
  out["target"] = *target;
  // The moves the window got, and those of them the shell saw (a host that
  // follows a lifted panel keeps the rest).
  out["pointer_moves"] = host_moves.pointer_moves();
  out["shell_pointer_moves"] = b["moves"];
  double max_shift = 0;
  const json panel_moves = panel_moves_of(b, host_moves, &max_shift);
  out["panel_max_shift_px"] = max_shift;
  out["host_followed_moves"] = host_moves.at().size();
  report_shell_side(b, out);
  // From the panel's first move to its last (the wall clock on both sides).
  out["window_paint_intervals_ms"] = paints.intervals_between(panel_moves);
  out["drag_start"] = drag_start(press, paints, out["view_allocations"], panel_moves, b["frames"]);
  // When the shell heard of the press and of the first move, and asked
  // for the lift, after GTK got the press.
  for (const auto& [key, field] :
       {std::pair{"lift_asked_after_press_ms", "liftAt"}, std::pair{"shell_press_after_press_ms", "downAt"},
        std::pair{"shell_first_move_after_press_ms", "firstMoveAt"}}) {
    out["drag_start"][key] = b.contains(field) && press.at() >= 0 ? b[field].get<double>() - press.at() : -1;
  }
  out["shell_pass"] = b["pass"];
  out["shell_pass"]["frames"] = b["frames"].size();
  out["panel_moves"] = panel_moves;
  report_command_times(times, out);
  cpu.report(out);
  return 0;
}

}  // namespace ztbench::app
