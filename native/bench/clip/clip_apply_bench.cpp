// How many set_webview_clip calls the main thread can apply to 20 live child
// web views of the real layer (run under Xvfb; see bench/clip/RESULTS.md).
//
//  apply:  the whole command (argument decoding, region building, input
//          shape) called back to back; the repaint it asks for is coalesced.
//  frames: one call for each of the 20 views, then the main loop runs until
//          the window has painted that frame; repeated. Beside it, the same
//          frames with the views unclipped and only asked to redraw.
//
// Prints one "key=value" per line.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/commands.h"
#include "core/config.h"
#include "core/embedded_files.h"
#include "platform/window_layer.h"

namespace {

constexpr int kViews = 20;

bool pump_until(const std::function<bool()>& done, int timeout_ms) {
  gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!done()) {
    if (g_get_monotonic_time() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
  }
  return true;
}

// CPU time of the calling (main) thread: unlike wall time, it does not count
// the time other processes of a busy machine take.
gint64 thread_cpu_us() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return gint64{ts.tv_sec} * 1000000 + ts.tv_nsec / 1000;
}

std::string label_of(int i) { return "wv-bench__" + std::to_string(i); }

nlohmann::json clip_args(int view, int step) {
  // A panel-sized rectangle with three overlay holes that move every step.
  int shift = (step * 7) % 60;
  return {{"label", label_of(view)},
          {"x", 0},
          {"y", 0},
          {"w", 240},
          {"h", 180},
          {"radius", 8},
          {"holes", {{10 + shift, 10, 60, 40}, {120, 40 + shift / 2, 80, 50}, {shift, 150, 100, 20}}},
          {"enable", true}};
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X display (run under xvfb-run)\n");
    return 2;
  }
  // A throw-away profile.
  char tmpl[] = "/tmp/zt-bench-clip-XXXXXX";
  if (!g_mkdtemp(tmpl)) return 2;
  const std::string profile = tmpl;
  setenv("XDG_DATA_HOME", (profile + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (profile + "/cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (profile + "/config").c_str(), 1);

  auto config = zt::build_config(zt::embedded_shell_files(), zt::window_icon_rgba());
  if (!config.ok()) {
    std::fprintf(stderr, "%s\n", config.error().c_str());
    return 2;
  }
  auto layer = zt::create_window_layer();
  zt::register_application(*layer, config.value());
  if (auto r = layer->start(config.value()); !r.ok()) {
    std::fprintf(stderr, "%s\n", r.error().c_str());
    return 2;
  }

  // Twenty pages with some text and colour, in a 5 x 4 grid.
  for (int i = 0; i < kViews; ++i) {
    std::string page =
        "data:text/html,<body style='margin:0;background:linear-gradient(%23c33,%2336c)'>"
        "<h1 style='font:24px sans-serif;color:white'>view " +
        std::to_string(i) + "</h1><p>lorem ipsum dolor sit amet</p></body>";
    auto r =
        layer->create_webview({label_of(i), page, 10 + (i % 5) * 250, 10 + (i / 5) * 195, 240, 180, false, {}, {}});
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 2;
    }
  }
  std::vector<WebKitWebView*> views;
  for (int i = 0; i < kViews; ++i) {
    (void)layer->run_on_main(label_of(i), [&](zt::NativeView* v) { views.push_back(WEBKIT_WEB_VIEW(v)); });
  }
  bool loaded = pump_until(
      [&] {
        for (auto* v : views) {
          if (webkit_web_view_is_loading(v)) return false;
        }
        return true;
      },
      30000);
  if (!loaded || views.size() != kViews) {
    std::fprintf(stderr, "the views did not load\n");
    return 2;
  }

  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(views[0]));
  GdkFrameClock* clock = gtk_widget_get_frame_clock(toplevel);
  // Count painted frames of the main window, and the time spent painting them.
  static int painted = 0;
  static gint64 paint_start = 0, paint_total_us = 0;
  g_signal_connect(clock, "paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) { paint_start = g_get_monotonic_time(); }),
                   nullptr);
  g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer) {
                     ++painted;
                     paint_total_us += g_get_monotonic_time() - paint_start;
                   }),
                   nullptr);
  pump_until([] { return false; }, 1500);  // let the pages settle

  zt::HostOps& ops = layer->host_ops();

  // --- apply: back to back ---------------------------------------------------
  const int kCalls = 20000;
  std::vector<nlohmann::json> args;
  for (int i = 0; i < kCalls; ++i) args.push_back(clip_args(i % kViews, i / kViews));
  gint64 t0 = g_get_monotonic_time(), cpu0 = thread_cpu_us();
  for (int i = 0; i < kCalls; ++i) {
    auto r = zt::dispatch_command(ops, "set_webview_clip", args[static_cast<std::size_t>(i)]);
    if (!r.ok()) {
      std::fprintf(stderr, "%s\n", r.error().c_str());
      return 2;
    }
  }
  double apply_s = double(g_get_monotonic_time() - t0) / 1e6;
  double apply_cpu_s = double(thread_cpu_us() - cpu0) / 1e6;
  std::printf("apply_calls=%d\napply_wall_us_per_call=%.2f\napply_cpu_us_per_call=%.2f\n", kCalls,
              apply_s * 1e6 / kCalls, apply_cpu_s * 1e6 / kCalls);
  std::printf("apply_calls_per_cpu_second=%.0f\n", kCalls / apply_cpu_s);

  // --- frames: 20 calls, then wait for the paint -----------------------------
  // Answers the seconds taken; paint_ms the mean main-thread CPU time of one paint.
  auto run_frames = [&](int frames, const std::function<void(int)>& per_frame, double& paint_ms) {
    gint64 start = g_get_monotonic_time();
    const int painted_before = painted;
    const gint64 paint_before = paint_total_us;
    for (int f = 0; f < frames; ++f) {
      int before = painted;
      per_frame(f);
      if (!pump_until([&] { return painted > before; }, 5000)) return -1.0;
    }
    paint_ms = double(paint_total_us - paint_before) / 1000.0 / std::max(1, painted - painted_before);
    return double(g_get_monotonic_time() - start) / 1e6;
  };
  const int kFrames = 300;
  double clipped_paint_ms = 0, plain_paint_ms = 0;
  double clipped_s = run_frames(
      kFrames,
      [&](int f) {
        for (int v = 0; v < kViews; ++v) (void)zt::dispatch_command(ops, "set_webview_clip", clip_args(v, f));
      },
      clipped_paint_ms);
  for (int v = 0; v < kViews; ++v) {
    (void)zt::dispatch_command(
        ops, "set_webview_clip",
        {{"label", label_of(v)}, {"x", 0}, {"y", 0}, {"w", 0}, {"h", 0}, {"radius", 0}, {"enable", false}});
  }
  double plain_s = run_frames(
      kFrames,
      [&](int) {
        for (auto* v : views) gtk_widget_queue_draw(GTK_WIDGET(v));
      },
      plain_paint_ms);
  if (clipped_s < 0 || plain_s < 0) {
    std::fprintf(stderr, "a frame was never painted\n");
    return 2;
  }
  std::printf("frames=%d\nclipped_frames_per_second=%.1f\nclipped_calls_per_second=%.0f\n", kFrames,
              kFrames / clipped_s, kFrames * kViews / clipped_s);
  std::printf("clipped_paint_cpu_ms_per_frame=%.2f\n", clipped_paint_ms);
  std::printf("unclipped_frames_per_second=%.1f\nunclipped_paint_cpu_ms_per_frame=%.2f\n", kFrames / plain_s,
              plain_paint_ms);

  layer->quit();
  pump_until([] { return false; }, 200);
  std::error_code ec;
  std::filesystem::remove_all(profile, ec);
  return 0;
}
