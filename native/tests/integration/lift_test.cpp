// A panel dragged by its header is lifted off the board: the host draws a
// picture of it just under its page and moves both with the pointer itself
// (snapping as the shell would, telling the shell only of its guides) while
// the shell's document stands still and gets no pointer moves; at the drop
// the panel is the shell's again, at its new place, and the picture is gone.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kBlue = 0x0000FF;

int overlay_children(GtkWidget* overlay) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(overlay));
  const int n = static_cast<int>(g_list_length(children));
  g_list_free(children);
  return n;
}

TEST_F(AppTest, ADraggedPanelIsLiftedAndMovedByTheHostWithItsPage) {
  PageServer server;
  server.set_page("/red", "text/html", "<!doctype html><title>red</title><body style='margin:0;background:#f00'>");
  start_app();
  const std::string id = make_panel(server.url("/red"), 40, 80);
  ASSERT_FALSE(id.empty());
  std::string label;
  ASSERT_TRUE(
      wait_until([&] { return !(label = label_of(id)).empty() && layer().webview_rect(label) == content(id); }));
  const Rect start = content(id);
  auto [ox, oy] = window_origin();
  ASSERT_TRUE(wait_until(
      [&] { return pixel_near(screen_pixel(ox + start.x + start.width / 2, oy + start.y + start.height / 2), kRed); }));
  // A second panel whose top edge lies 3 px below where the drag ends: the
  // dragged panel snaps to it (the two stay clear of each other's other
  // edges and of a swap).
  server.set_page("/green", "text/html", "<!doctype html><body style='margin:0;background:#0f0'>");
  const std::string other = make_panel(server.url("/green"), 0, 203);
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(wait_until([&] {
    const std::string l = label_of(other);
    return !l.empty() && layer().webview_rect(l) == content(other);
  }));
  // A header that stands out from the board, and where to grab it; every
  // pointer move that reaches the shell is counted.
  auto grip = shell(
      "window.__moves = 0; addEventListener('pointermove', () => window.__moves++, true);"
      "const el = document.getElementById('pantalla-" +
      id + R"js(');
    el.querySelector('.header-bar').style.background = 'rgb(0,0,255)';
    const g = el.querySelector('.drag-handle').getBoundingClientRect();
    const h = el.querySelector('.header-bar').getBoundingClientRect();
    return { gx: Math.round(g.left + g.width / 2), gy: Math.round(g.top + g.height / 2),
             // A bare spot of the header: its left padding, before the grip
             // (its middle may hold a control with a colour of its own).
             hx: Math.round(h.left + 6), hy: Math.round(h.top + h.height / 2),
             left: el.style.left, top: el.style.top };
  )js");
  ASSERT_TRUE(grip.ok()) << grip.error();
  const json g = json::parse(grip.value());
  const int gx = ox + g["gx"].get<int>(), gy = oy + g["gy"].get<int>();
  const int hx = ox + g["hx"].get<int>(), hy = oy + g["hy"].get<int>();
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view(label)));
  const int children = overlay_children(overlay);

  // Pressed: the panel takes its dragging look (a blue header seen through 85 % opacity).
  xdotool_async({"mousemove", std::to_string(gx), std::to_string(gy), "mousedown", "1"});
  pump_for(300);
  const std::uint32_t header = screen_pixel(hx, hy);
  ASSERT_TRUE(pixel_near(header, kBlue, 60)) << std::hex << header;

  // Dragged 250 right and 120 down, the button still held; the panel lands
  // 3 px lower, snapped to the other's top edge.
  constexpr int kDx = 250, kDy = 120, kSnap = 3;
  std::vector<std::string> moves;
  for (int i = 1; i <= 10; ++i) {
    moves.insert(moves.end(),
                 {"mousemove", std::to_string(gx + kDx * i / 10), std::to_string(gy + kDy * i / 10), "sleep", "0.03"});
  }
  xdotool_async(moves);
  const Rect moved{start.x + kDx, start.y + kDy + kSnap, start.width, start.height};
  ASSERT_TRUE(wait_until([&] { return layer().webview_rect(label) == moved; }, 5000)) << "the page did not follow";
  EXPECT_EQ(overlay_children(overlay), children + 1) << "one picture of the panel, under its page";
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(hx + kDx, hy + kDy + kSnap), header, 12); }))
      << "the header is drawn at the new place: " << std::hex << screen_pixel(hx + kDx, hy + kDy + kSnap);
  auto guide = shell(R"js(const g = document.getElementById('guide-h');
    return [getComputedStyle(g).visibility, g.style.transform, window.__moves];)js");
  ASSERT_TRUE(guide.ok()) << guide.error();
  const json seen = json::parse(guide.value());
  EXPECT_EQ(seen[0], "visible") << "the host told the shell of the guide";
  EXPECT_EQ(seen[1], "translateY(203px)");
  // Further moves are the host's alone: the page follows them, the shell hears of none.
  xdotool_async({"mousemove", std::to_string(gx + kDx - 40), std::to_string(gy + kDy - 40)});
  EXPECT_TRUE(wait_until(
      [&] {
        return layer().webview_rect(label) == Rect{moved.x - 40, moved.y - 43, moved.width, moved.height};
      },
      5000));
  xdotool_async({"mousemove", std::to_string(gx + kDx), std::to_string(gy + kDy)});
  EXPECT_TRUE(wait_until([&] { return layer().webview_rect(label) == moved; }, 5000));
  auto later = shell("return window.__moves;");
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_EQ(json::parse(later.value()), seen[2]) << "pointer moves reached the shell while the host followed";
  EXPECT_TRUE(pixel_near(screen_pixel(ox + moved.x + moved.width / 2, oy + moved.y + moved.height / 2), kRed))
      << "the page is drawn over its picture";
  EXPECT_FALSE(pixel_near(screen_pixel(hx, hy), header, 60)) << "the panel's old place shows the board";
  auto element = shell("const el = document.getElementById('pantalla-" + id +
                       "'); return [el.style.left, el.style.top, getComputedStyle(el).visibility];");
  ASSERT_TRUE(element.ok()) << element.error();
  EXPECT_EQ(json::parse(element.value()), json::array({g["left"], g["top"], "hidden"}))
      << "the shell's element waits unseen at its place";

  // Dropped: the element is at the new place and shows again, the picture is gone.
  xdotool_async({"mouseup", "1"});
  EXPECT_TRUE(wait_until([&] { return overlay_children(overlay) == children; }, 5000)) << "the picture stayed";
  EXPECT_EQ(content(id), moved);
  EXPECT_EQ(layer().webview_rect(label), moved);
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(hx + kDx, hy + kDy + kSnap), kBlue, 8); }))
      << "the shell draws the header again, without the dragging look: " << std::hex
      << screen_pixel(hx + kDx, hy + kDy + kSnap);
  auto after = shell("return getComputedStyle(document.getElementById('guide-h')).visibility;");
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after.value(), "\"hidden\"");
  EXPECT_TRUE(pixel_near(screen_pixel(ox + moved.x + moved.width / 2, oy + moved.y + moved.height / 2), kRed));
}

// The host's side alone: a lift that names no view, or numbers out of range,
// is refused; moving with none lifted is an error; closing a lifted view ends
// the lift.
TEST_F(AppTest, ALiftEndsWithItsViewAndRefusesBadRequests) {
  PageServer server;
  start_app();
  ASSERT_TRUE(shell("window.__ZENTILE__.webview.create('wv-l', " + json(server.url("/")).dump() +
                    ", {x: 20, y: 60, width: 200, height: 150}); return 1;")
                  .ok());
  ASSERT_TRUE(wait_until([&] { return view("wv-l") != nullptr; }));
  GtkWidget* overlay = gtk_widget_get_parent(GTK_WIDGET(view("wv-l")));
  const int children = overlay_children(overlay);
  const std::string handle = "const h = await window.__ZENTILE__.webview.getByLabel('wv-l');";
  auto bad = shell(handle +
                   "try { await h.lift({x: 0, y: 0, width: 0, height: 10}); return 'lifted'; } catch (e) { return "
                   "String(e.message || e); }");
  ASSERT_TRUE(bad.ok()) << bad.error();
  EXPECT_EQ(bad.value(), "\"a lifted panel needs a size of 1 to 16384 pixels a side\"");
  auto no_board =
      shell(handle +
            "try { await h.lift({x: 0, y: 0, width: 10, height: 10}, {press: {x: 5, y: 5}, start: {x: 0, y: "
            "0}, board: {width: 0, top: 0, bottom: 0}}); return 'lifted'; } catch (e) { return String(e); }");
  ASSERT_TRUE(no_board.ok()) << no_board.error();
  EXPECT_EQ(no_board.value(),
            "\"a followed lift needs a board of at least one pixel (boardWidth, boardTop, boardBottom)\"");
  auto none = shell(
      "try { await window.__ZENTILE__.webview.moveLift(1, 2); return 'moved'; } catch (e) { return String(e.message || "
      "e); }");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), "\"no panel is lifted\"");

  ASSERT_TRUE(shell(handle +
                    "await h.lift({x: 10, y: 40, width: 220, height: 180, shadow: {y: 16, blur: 40, alpha: 0.2}});"
                    "await window.__ZENTILE__.webview.moveLift(110, 90); return 1;")
                  .ok());
  EXPECT_EQ(overlay_children(overlay), children + 1);
  EXPECT_EQ(layer().webview_rect("wv-l"), (Rect{120, 110, 200, 150})) << "the view keeps its place against the box";
  ASSERT_TRUE(shell(handle + "await h.close(); return 1;").ok());
  EXPECT_EQ(overlay_children(overlay), children - 1) << "the view and its picture are gone";
  auto after = shell(
      "try { await window.__ZENTILE__.webview.moveLift(1, 2); return 'moved'; } catch (e) { return String(e.message || "
      "e); }");
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(after.value(), "\"no panel is lifted\"");
}

}  // namespace
}  // namespace zt::testing
