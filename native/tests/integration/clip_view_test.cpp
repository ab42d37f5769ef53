// Clip regions, stacking and input of child web views on the real layer:
// what the screen shows and where real clicks land.
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kShellBlue = 0x0000FF;
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// A page of one colour that records the clicks it receives (page coordinates).
std::string solid_page(const char* colour) {
  return std::string("<!doctype html><html><body style=\"margin:0;height:100vh;background:") + colour +
         "\"><script>window.clicks = []; addEventListener('mousedown', (e) => "
         "clicks.push([e.clientX, "
         "e.clientY]));</script></body></html>";
}

class ClipView : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    start_app();
    // The shell under the views: one colour everywhere, and a record of the
    // clicks that reach it.
    auto r = shell(R"js(
      const cover = document.createElement('div');
      cover.style.cssText = 'position:fixed;inset:0;z-index:2147483647;background:rgb(0,0,255)';
      window.__shellClicks = [];
      cover.addEventListener('mousedown', (e) => window.__shellClicks.push([e.clientX, e.clientY]));
      document.body.appendChild(cover);
      return true;
    )js");
    ASSERT_TRUE(r.ok()) << r.error();
    std::tie(m_ox, m_oy) = window_origin();
  }

  // Creates a view and waits until its page shows on the screen.
  void create(const std::string& label, const char* colour, std::uint32_t rgb, Rect rect) {
    m_server.set_page("/" + label, "text/html", solid_page(colour));
    ASSERT_TRUE(
        layer()
            .create_webview({label, m_server.url("/" + label), rect.x, rect.y, rect.width, rect.height, false, {}, {}})
            .ok());
    ASSERT_TRUE(wait_until([&] { return pixel_near(at(rect.x + rect.width / 2, rect.y + rect.height / 2), rgb); }))
        << label << " never showed";
  }

  // Screen pixel at a point of the main window.
  std::uint32_t at(int x, int y) { return screen_pixel(m_ox + x, m_oy + y); }
  bool shows(int x, int y, std::uint32_t rgb) {
    return wait_until([&] { return pixel_near(at(x, y), rgb); });
  }

  Result<std::string> invoke(const std::string& command, const json& args) {
    return shell("return await window.__ZENTILE__.invoke(" + json(command).dump() + ", " + args.dump() + ");");
  }

  json clicks_in(const std::string& label) {
    auto r = label == "main" ? shell("return window.__shellClicks;") : eval_js(view(label), "return window.clicks;");
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(r.value()) : json();
  }

  // Clicks at a point of the main window; answers which of the given views
  // (or "main", the shell) received it, once exactly one has.
  std::string click_lands(int x, int y, const std::vector<std::string>& labels) {
    std::map<std::string, std::size_t> before;
    for (const auto& l : labels) before[l] = clicks_in(l).size();
    // `xdotool mousemove --sync` waits for a motion that never comes when the
    // pointer is already there: never click twice in a row at one point.
    if (std::pair{x, y} == m_last_click) ++x;
    m_last_click = {x, y};
    click_screen(m_ox + x, m_oy + y);
    std::string got;
    bool one = wait_until([&] {
      for (const auto& l : labels) {
        if (clicks_in(l).size() > before[l]) {
          got = l;
          return true;
        }
      }
      return false;
    });
    if (!one) return "nobody";
    for (const auto& l : labels) {
      if (l != got && clicks_in(l).size() != before[l]) return "more than one";
    }
    return got;
  }

  PageServer m_server;
  int m_ox = 0, m_oy = 0;
  std::pair<int, int> m_last_click{-1, -1};
};

TEST_F(ClipView, RegionLimitsWhatShowsAndWhereClicksGo) {
  const Rect r{100, 100, 200, 150};
  create("wv-clip__a", "rgb(255,0,0)", kRed, r);
  const std::vector<std::string> both{"main", "wv-clip__a"};

  // A new view is not clipped: its corners are the page's.
  EXPECT_TRUE(pixel_near(at(r.x, r.y), kRed));
  EXPECT_TRUE(pixel_near(at(r.x + r.width - 1, r.y + r.height - 1), kRed));

  // Visible rectangle (10, 10)-(190, 140) with a hole (50, 50)-(90, 80).
  auto set = invoke("set_webview_clip", {{"label", "wv-clip__a"},
                                         {"x", 10},
                                         {"y", 10},
                                         {"w", 180},
                                         {"h", 130},
                                         {"radius", 0},
                                         {"holes", {{50, 50, 40, 30}}},
                                         {"enable", true}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(shows(r.x + 60, r.y + 60, kShellBlue)) << "the hole shows the shell";
  struct Probe {
    int x, y;
    std::uint32_t rgb;
    const char* why;
  };
  const Probe probes[] = {
      {5, 5, kShellBlue, "outside the rectangle, top-left"}, {10, 10, kRed, "first pixel of the rectangle"},
      {189, 139, kRed, "last pixel of the rectangle"},       {190, 100, kShellBlue, "right edge is excluded"},
      {100, 140, kShellBlue, "bottom edge is excluded"},     {49, 60, kRed, "left of the hole"},
      {89, 79, kShellBlue, "last pixel of the hole"},        {90, 60, kRed, "right of the hole"},
  };
  for (const auto& p : probes) {
    EXPECT_TRUE(pixel_near(at(r.x + p.x, r.y + p.y), p.rgb))
        << p.why << " (" << p.x << ", " << p.y << "): " << std::hex << at(r.x + p.x, r.y + p.y);
  }
  EXPECT_EQ(click_lands(r.x + 60, r.y + 60, both), "main") << "click in the hole";
  EXPECT_EQ(click_lands(r.x + 5, r.y + 5, both), "main") << "click outside the rectangle";
  EXPECT_EQ(click_lands(r.x + 30, r.y + 30, both), "wv-clip__a") << "click on the visible page";
  EXPECT_EQ(clicks_in("wv-clip__a").back(), json({30, 30})) << "the page sees its own coordinates";

  // A second call replaces the first: the old hole is filled, the new one cut,
  // and the bottom corners are rounded (8 px) while the top ones stay square.
  set = invoke("set_webview_clip", {{"label", "wv-clip__a"},
                                    {"x", 0},
                                    {"y", 0},
                                    {"w", 200},
                                    {"h", 150},
                                    {"radius", 8},
                                    {"holes", {{120, 20, 30, 30}}},
                                    {"enable", true}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(shows(r.x + 130, r.y + 30, kShellBlue)) << "the new hole";
  EXPECT_TRUE(shows(r.x + 60, r.y + 60, kRed)) << "the old hole is gone";
  EXPECT_TRUE(pixel_near(at(r.x, r.y), kRed)) << "top-left corner stays square";
  EXPECT_TRUE(pixel_near(at(r.x + 199, r.y), kRed)) << "top-right corner stays square";
  EXPECT_TRUE(pixel_near(at(r.x, r.y + 149), kShellBlue)) << "bottom-left corner is rounded";
  EXPECT_TRUE(pixel_near(at(r.x + 199, r.y + 149), kShellBlue)) << "bottom-right corner is rounded";
  EXPECT_TRUE(pixel_near(at(r.x + 8, r.y + 149), kRed)) << "bottom row after the curve";
  EXPECT_EQ(click_lands(r.x + 60, r.y + 60, both), "wv-clip__a");
  EXPECT_EQ(click_lands(r.x + 130, r.y + 30, both), "main");

  // A hole over everything: nothing of the page shows, every click is the shell's.
  set = invoke("set_webview_clip", {{"label", "wv-clip__a"},
                                    {"x", 0},
                                    {"y", 0},
                                    {"w", 200},
                                    {"h", 150},
                                    {"radius", 0},
                                    {"holes", {{-5, -5, 300, 300}}},
                                    {"enable", true}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(shows(r.x + 100, r.y + 75, kShellBlue));
  EXPECT_EQ(click_lands(r.x + 100, r.y + 75, both), "main");

  // Disabling shows the view whole again.
  set = invoke("set_webview_clip", {{"label", "wv-clip__a"},
                                    {"x", 50},
                                    {"y", 50},
                                    {"w", 1},
                                    {"h", 1},
                                    {"radius", 0},
                                    {"holes", {{0, 0, 200, 150}}},
                                    {"enable", false}});
  ASSERT_TRUE(set.ok()) << set.error();
  EXPECT_TRUE(shows(r.x + 100, r.y + 75, kRed));
  EXPECT_TRUE(pixel_near(at(r.x, r.y + 149), kRed));
  EXPECT_EQ(click_lands(r.x + 100, r.y + 75, both), "wv-clip__a");
}

TEST_F(ClipView, RaisingAndInteractivity) {
  // b is created last, so it starts above a where they overlap.
  create("wv-a", "rgb(255,0,0)", kRed, Rect{100, 100, 200, 150});
  create("wv-b", "rgb(0,255,0)", kGreen, Rect{200, 150, 200, 150});
  const std::vector<std::string> all{"main", "wv-a", "wv-b"};
  const int ox = 250, oy = 200;  // inside both
  EXPECT_TRUE(shows(ox, oy, kGreen));
  EXPECT_EQ(click_lands(ox, oy, all), "wv-b");

  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(view("wv-b"))); }));
  ASSERT_TRUE(invoke("raise_webview", {{"label", "wv-a"}}).ok());
  EXPECT_TRUE(shows(ox, oy, kRed)) << "the raised view is seen";
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view("wv-b")))) << "raising does not take the focus";
  EXPECT_EQ(click_lands(ox, oy, all), "wv-a") << "and takes the click";
  ASSERT_TRUE(invoke("raise_webview", {{"label", "wv-b"}}).ok());
  EXPECT_TRUE(shows(ox, oy, kGreen));
  ASSERT_TRUE(invoke("raise_webview", {{"label", "wv-a"}}).ok());
  EXPECT_TRUE(shows(ox, oy, kRed));

  // The click above gave a the keyboard focus; switching input off takes it away.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_has_focus(GTK_WIDGET(view("wv-a"))); }));
  ASSERT_TRUE(invoke("set_webview_interactive", {{"label", "wv-a"}, {"interactive", false}}).ok());
  EXPECT_FALSE(gtk_widget_has_focus(GTK_WIDGET(view("wv-a"))));
  EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view("main")))) << "the shell gets the keys the page gave up";
  EXPECT_TRUE(pixel_near(at(ox, oy), kRed)) << "a non-interactive view is still seen";
  EXPECT_EQ(click_lands(120, 120, all), "main") << "only a is here: the shell below takes the click";
  EXPECT_EQ(click_lands(ox, oy, all), "wv-b") << "the view below a takes clicks where they overlap";

  // Input back on, still limited to the clip region.
  ASSERT_TRUE(invoke("set_webview_clip", {{"label", "wv-a"},
                                          {"x", 0},
                                          {"y", 0},
                                          {"w", 200},
                                          {"h", 150},
                                          {"radius", 0},
                                          {"holes", {{0, 0, 50, 50}}},
                                          {"enable", true}})
                  .ok());
  ASSERT_TRUE(invoke("set_webview_interactive", {{"label", "wv-a"}, {"interactive", true}}).ok());
  EXPECT_EQ(click_lands(120, 120, all), "main") << "in the hole";
  EXPECT_EQ(click_lands(170, 120, all), "wv-a");
  EXPECT_EQ(click_lands(ox, oy, all), "wv-a");

  // A clip set while input is off does not switch it back on.
  ASSERT_TRUE(invoke("set_webview_interactive", {{"label", "wv-a"}, {"interactive", false}}).ok());
  ASSERT_TRUE(invoke("set_webview_clip",
                     {{"label", "wv-a"}, {"x", 0}, {"y", 0}, {"w", 200}, {"h", 150}, {"radius", 0}, {"enable", true}})
                  .ok());
  EXPECT_EQ(click_lands(170, 120, all), "main");
}

}  // namespace
}  // namespace zt::testing
