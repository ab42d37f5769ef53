// The engine's own cost, against which the application is compared: one GTK
// window holding a GtkOverlay with a WebKitWebView (a plain board page) and N
// child WebKitWebViews over it, with the application's settings (hardware
// acceleration policy NEVER, one shared WebKitWebContext whose website data
// manager lives under XDG_DATA_HOME / XDG_CACHE_HOME) and the same pages at
// the same places. None of the application's code is linked.
//
//   zt_bench_bare startup --layout=FILE --count=N [--painted=1]  (--painted: also when each page
//                                                 shows on screen, from the window's pixels)
//   zt_bench_bare memory  --layout=FILE --count=N --settle=MS [--related=1]  (--related: the views
//                                                 after the first share its web process)
//   zt_bench_bare idle    --layout=FILE --count=N --settle=MS --seconds=S
//
// The layout file: {"board": URL, "panels": [{"url": U, "x": X, "y": Y, "w": W, "h": H}, ...]};
// the first N panels are created once the board page finished loading (the
// application likewise creates its views after the shell document loaded).
// Every phase takes --out=FILE and --width/--height (window size).
#include <cstdio>

#include "../common/bench_util.h"

using nlohmann::json;
using namespace ztbench;

namespace {

// The user agent the application gives its main view.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/130.0.0.0 Safari/537.36";

struct Child {
  GtkWidget* view = nullptr;
  GdkRectangle rect{};
  double loaded = -1;
  struct Bare* bare = nullptr;
};

struct Bare {
  double t0 = 0;
  double board_loaded = -1, all_created = -1, all_loaded = -1;
  std::size_t loaded_count = 0;
  std::vector<std::unique_ptr<Child>> children;
  json panels;
  std::size_t count = 0;
  bool related = false;
  WebKitWebContext* context = nullptr;
  WebKitSettings* child_settings = nullptr;
  WebKitUserContentManager* child_ucm = nullptr;
  GtkOverlay* overlay = nullptr;

  void create_children() {
    for (std::size_t i = 0; i < count && i < panels.size(); ++i) {
      const json& p = panels[i];
      auto c = std::make_unique<Child>();
      c->bare = this;
      c->rect = GdkRectangle{p["x"].get<int>(), p["y"].get<int>(), p["w"].get<int>(), p["h"].get<int>()};
      // --related=1: every view after the first is related to it, so the
      // engine puts them all in its process (the floor of a shared process).
      c->view = related && !children.empty()
                    ? GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", children.front()->view, "settings",
                                              child_settings, "user-content-manager", child_ucm, nullptr))
                    : GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", child_settings,
                                              "user-content-manager", child_ucm, nullptr));
      g_signal_connect(c->view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                         auto* ch = static_cast<Child*>(data);
                         if (ev != WEBKIT_LOAD_FINISHED || ch->loaded >= 0) return;
                         ch->loaded = boottime_seconds() - ch->bare->t0;
                         if (++ch->bare->loaded_count == ch->bare->count) ch->bare->all_loaded = ch->loaded;
                       }),
                       c.get());
      gtk_overlay_add_overlay(overlay, c->view);
      gtk_overlay_set_overlay_pass_through(overlay, c->view, TRUE);
      gtk_widget_show(c->view);
      webkit_web_view_load_uri(WEBKIT_WEB_VIEW(c->view), p["url"].get<std::string>().c_str());
      children.push_back(std::move(c));
    }
    all_created = boottime_seconds() - t0;
    if (count == 0) all_loaded = all_created;
  }
};

}  // namespace

int main(int argc, char** argv) {
  Args args = parse_args(argc, argv);
  Bare bare;
  bare.t0 = process_start_seconds(getpid());
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  json out;
  out["phase"] = args.phase;
  const std::string out_path = args.get("out", "/dev/stdout");
  json layout = json::parse(read_text(args.get("layout")), nullptr, false);
  if (layout.is_discarded() || !layout.contains("panels")) {
    std::fprintf(stderr, "--layout must name a layout file\n");
    return 2;
  }
  bare.panels = layout["panels"];
  bare.count = static_cast<std::size_t>(args.num("count", 0));
  bare.related = args.num("related", 0) != 0;
  if (bare.count > bare.panels.size()) {
    std::fprintf(stderr, "the layout has only %zu panels\n", bare.panels.size());
    return 2;
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  char* data_dir = g_build_filename(g_get_user_data_dir(), "zt-bare", nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), "zt-bare", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  bare.context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  WebKitSettings* main_settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(main_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_user_agent(main_settings, kUserAgent);
  bare.child_settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(bare.child_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_javascript_can_open_windows_automatically(bare.child_settings, TRUE);
  bare.child_ucm = webkit_user_content_manager_new();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), args.num("width", 1280), args.num("height", 760));
  bare.overlay = GTK_OVERLAY(gtk_overlay_new());
  g_signal_connect(bare.overlay, "get-child-position",
                   G_CALLBACK(+[](GtkOverlay*, GtkWidget* widget, GdkRectangle* alloc, gpointer data) -> gboolean {
                     for (const auto& c : static_cast<Bare*>(data)->children) {
                       if (c->view != widget) continue;
                       *alloc = c->rect;
                       return TRUE;
                     }
                     return FALSE;
                   }),
                   &bare);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bare.overlay));
  GtkWidget* main_view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", bare.context, "settings", main_settings, nullptr));
  gtk_container_add(GTK_CONTAINER(bare.overlay), main_view);
  g_signal_connect(main_view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer data) {
                     auto* b = static_cast<Bare*>(data);
                     if (ev != WEBKIT_LOAD_FINISHED || b->board_loaded >= 0) return;
                     b->board_loaded = boottime_seconds() - b->t0;
                     b->create_children();
                   }),
                   &bare);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(main_view), layout["board"].get<std::string>().c_str());
  gtk_widget_show_all(window);
  const bool painted = args.num("painted", 0) != 0;
  PaintWatch paints(
      window,
      [&bare] {
        std::vector<GtkWidget*> views;
        for (const auto& c : bare.children) views.push_back(c->view);
        return views;
      },
      bare.t0);
  if (painted) paints.arm();

  int rc = 0;
  bool started = wait_until([&] { return bare.all_loaded >= 0 && (!painted || paints.all_painted(bare.count) >= 0); },
                            args.num("start-timeout", 60000), 20);
  if (painted) {
    double first = -1;
    const double all = paints.all_painted(bare.count, &first);
    out["all_painted_ms"] = all * 1000;
    out["first_painted_ms"] = first * 1000;
    out["painted_ms"] = paints.painted_ms();
    out["pixel_reads"] = paints.reads();
  }
  out["shell_loaded_ms"] = bare.board_loaded * 1000;
  out["all_created_ms"] = bare.all_created * 1000;
  out["first_created_ms"] = (bare.count > 0 ? bare.board_loaded : -1) * 1000;
  out["all_loaded_ms"] = bare.all_loaded * 1000;
  out["child_views"] = bare.children.size();
  out["children_loaded"] = bare.loaded_count;
  if (!started) {
    out["error"] = "start did not complete";
    rc = 5;
  } else if (args.phase == "memory") {
    run_loop_for(args.num("settle", 6000));
    out["memory"] = tree_memory(getpid());
  } else if (args.phase == "idle") {
    run_loop_for(args.num("settle", 6000));
    out["idle"] = measure_idle_cpu(args.num("seconds", 60), WEBKIT_WEB_VIEW(main_view));
  } else if (args.phase != "startup") {
    out["error"] = "unknown phase " + args.phase;
    rc = 2;
  }
  out["exit_code"] = rc;
  write_json(out_path, out);
  gtk_widget_destroy(window);
  wait_until([] { return process_tree(getpid()).size() <= 2; }, 5000, 50);
  g_object_unref(main_settings);
  return rc;
}
