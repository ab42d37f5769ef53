// The shell and the native layer together: a mini-screen's web view stays
// laid exactly over its panel while the user drags the panel with the real
// pointer, and disappears with the panel's content when it is minimised.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kBlue = 0x0000FF;

class Board : public AppTest {
 public:
  // Both rectangles, for failure messages: where the layer has the web view
  // and where the panel's content area is.
  // Where GTK has the web view drawn: its allocated size, at its place
  // relative to the shell's view (which fills the window).
  std::optional<Rect> drawn(const std::string& label) {
    auto* v = view(label);
    auto* main = view("main");
    if (!v || !main) return std::nullopt;
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(v), &a);
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(GTK_WIDGET(v), GTK_WIDGET(main), 0, 0, &x, &y)) return std::nullopt;
    return Rect{x, y, a.width, a.height};
  }
  std::string both(const std::string& label, const std::string& id) {
    auto show = [](const std::optional<Rect>& r) {
      if (!r) return std::string("none");
      return std::to_string(r->x) + "," + std::to_string(r->y) + " (" + std::to_string(r->width) + " x " +
             std::to_string(r->height) + ")";
    };
    return "web view at " + show(layer().webview_rect(label)) + " (allocated " + show(drawn(label)) +
           "), content area at " + show(content(id));
  }
  json header_grip(const std::string& id) {
    auto r = shell("const b = document.querySelector('#pantalla-" + id +
                   " .drag-handle').getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2];");
    return r.ok() ? json::parse(r.value()) : json();
  }
};

TEST_F(Board, WebViewFollowsItsPanelThroughARealDragAndHidesWhenMinimised) {
  PageServer server;
  server.set_page("/blue", "text/html", "<body style='margin:0;background:rgb(0,0,255)'></body>");
  start_app();
  const std::string id = make_panel(server.url("/blue"), 40, 80);
  ASSERT_FALSE(id.empty());

  // The panel's web view is created over its content area.
  std::string label;
  ASSERT_TRUE(wait_until([&] { return !(label = label_of(id)).empty(); }));
  ASSERT_TRUE(wait_until([&] { return layer().webview_rect(label) == content(id); })) << both(label, id);
  auto [ox, oy] = window_origin();
  auto centre_of = [&](Rect r) { return std::pair{ox + r.x + r.width / 2, oy + r.y + r.height / 2}; };
  Rect before = content(id);
  ASSERT_TRUE(wait_until([&] {
    auto [cx, cy] = centre_of(before);
    return pixel_near(screen_pixel(cx, cy), kBlue);
  })) << "the page shows in the panel";

  // A real pointer drag of the header moves panel and web view together.
  json grip = header_grip(id);
  ASSERT_TRUE(grip.is_array());
  int gx = ox + static_cast<int>(grip[0].get<double>()), gy = oy + static_cast<int>(grip[1].get<double>());
  std::string cmd = "xdotool mousemove " + std::to_string(gx) + " " + std::to_string(gy) + " mousedown 1";
  for (int i = 1; i <= 8; ++i) {
    cmd += " mousemove " + std::to_string(gx + 25 * i) + " " + std::to_string(gy + 12 * i) + " sleep 0.03";
  }
  cmd += " mouseup 1";
  ASSERT_TRUE(g_spawn_command_line_async(cmd.c_str(), nullptr));
  ASSERT_TRUE(wait_until([&] { return content(id).x >= before.x + 150; })) << content(id).x;
  Rect after;
  ASSERT_TRUE(wait_until([&] {
    after = content(id);
    return layer().webview_rect(label) == after;
  })) << "after the drag: "
      << both(label, id);
  EXPECT_TRUE(wait_until([&] { return drawn(label) == layer().webview_rect(label); }))
      << "after the drag: " << both(label, id);
  auto [ax, ay] = centre_of(after);
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ax, ay), kBlue); }));
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(ox + before.x + 5, oy + before.y + 5), kBlue); }))
      << "the place the panel left shows the board again";

  // Minimise hides the page with the content area; restoring brings both back.
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click();").ok());
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(ax, ay), kBlue); }));
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click();").ok());
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ax, ay), kBlue); }));
  EXPECT_TRUE(wait_until([&] { return layer().webview_rect(label) == content(id); }))
      << "after minimise and restore: " << both(label, id);
  // What the layer reports is what GTK draws.
  EXPECT_TRUE(wait_until([&] { return drawn(label) == layer().webview_rect(label); })) << both(label, id);
}

}  // namespace
}  // namespace zt::testing
