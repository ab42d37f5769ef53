// Dragging a file over the shell writes one diagnostic line per drag event and
// changes nothing else.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.h"

namespace zt::testing {
namespace {

void xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid;
  // Asynchronous: the drag is carried out by our own main loop meanwhile.
  ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr,
                            static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                            nullptr, &pid, nullptr));
  bool done = false;
  g_child_watch_add(
      pid, [](GPid p, gint, gpointer d) {
        g_spawn_close_pid(p);
        *static_cast<bool*>(d) = true;
      },
      &done);
  ASSERT_TRUE(wait_until([&] { return done; }, 10000));
}

TEST_F(AppTest, DraggingAFileOverTheShellLogsEachDragEvent) {
  start_app();
  std::vector<std::string> lines;
  layer().set_webview_event_log(
      [&](const std::string& label, const std::string& event) { lines.push_back(label + ": " + event); });

  // A drag source in a window of its own, right of the main window.
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(source), 900, 100);
  gtk_window_set_default_size(GTK_WINDOW(source), 120, 120);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(source), box);
  GtkTargetEntry targets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get",
                   G_CALLBACK((+[](GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
                     const char* uris[] = {"file:///tmp/zt-drag-probe.txt", nullptr};
                     gtk_selection_data_set_uris(data, const_cast<char**>(uris));
                   })),
                   nullptr);
  gtk_widget_show_all(source);
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_mapped(box); }));
  pump_for(200);
  int sx = 0, sy = 0;
  gdk_window_get_origin(gtk_widget_get_window(box), &sx, &sy);
  auto [ox, oy] = window_origin();

  auto before = shell("return document.body.innerHTML.length + ':' + location.href;");
  ASSERT_TRUE(before.ok());
  xdotool({"mousemove", std::to_string(sx + 60), std::to_string(sy + 60)});
  pump_for(100);
  xdotool({"mousedown", "1"});
  for (int step = 1; step <= 12; ++step) {
    xdotool({"mousemove", std::to_string(sx + 60 - step * (sx + 60 - ox - 400) / 12),
             std::to_string(sy + 60 + step * (oy + 300 - sy - 60) / 12)});
    pump_for(30);
  }
  xdotool({"mousemove", std::to_string(ox + 410), std::to_string(oy + 310)});
  pump_for(100);
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(wait_until([&] {
    return std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("main: arrastre suelta en ("); });
  }, 10000)) << "no drop was logged; lines: " << lines.size();
  gtk_widget_destroy(source);

  // enter, then moves, then exactly one drop, which ends the drag: the leave
  // that GTK sends just before a drop is not a leave.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_TRUE(lines.front().starts_with("main: arrastre entra en (")) << lines.front();
  EXPECT_TRUE(lines.back().starts_with("main: arrastre suelta en (")) << lines.back();
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with("main: arrastre sobre (")) << i << ": " << lines[i];
  }
  pump_for(300);
  auto after = shell("return document.body.innerHTML.length + ':' + location.href;");
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(before.value(), after.value()) << "a drop over the shell changes nothing";
}

}  // namespace
}  // namespace zt::testing
