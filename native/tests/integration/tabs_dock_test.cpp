// Tabs and bubbles on the real layer: a panel with two tabs shows its
// active tab's page in its content area and the other page after a click on
// its chip; an open web bubble shows its page at its place, and nothing of it
// lies over the dock's rail.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

class TabsDock : public AppTest {
 public:
  // A rectangle of an element in window coordinates, or nullopt.
  std::optional<Rect> element(const std::string& selector) {
    auto r = shell("const e = document.querySelector(" + json(selector).dump() +
                   "); if (!e) return null; const b = e.getBoundingClientRect();"
                   "return [Math.round(b.left), Math.round(b.top), Math.round(b.width), "
                   "Math.round(b.height)];");
    if (!r.ok() || r.value() == "null") return std::nullopt;
    json v = json::parse(r.value());
    return Rect{v[0], v[1], v[2], v[3]};
  }
  // The shell starts on an empty board, in English, with manual placement.
  void start_board() {
    start_app();
    ASSERT_TRUE(shell(R"js(
      localStorage.setItem('user_lang', 'en');
      localStorage.setItem('zt_autotile', '0');
      const modal = document.getElementById('langWelcomeModal');
      if (modal) modal.style.display = 'none';
    )js")
                    .ok());
  }
  bool shows(int x, int y, std::uint32_t rgb) {
    auto [ox, oy] = window_origin();
    return pixel_near(screen_pixel(ox + x, oy + y), rgb);
  }
  static std::string page(const char* colour) {
    return std::string("<body style='margin:0;background:") + colour + "'></body>";
  }
};

TEST_F(TabsDock, TheActiveTabsPageShowsAndAChipClickShowsTheOther) {
  PageServer server;
  server.set_page("/red", "text/html", page("rgb(255,0,0)"));
  server.set_page("/green", "text/html", page("rgb(0,255,0)"));
  start_board();
  auto made = shell(R"js(
    const { crearPantalla } = await import('/modules/pantallas.js');
    const { agregarTab } = await import('/modules/tabs-panel.js');
    const data = crearPantalla()js" +
                    json(server.url("/red")).dump() + R"js(, 40, 80);
    // The first tab's view is requested 25 ms after the panel.
    await new Promise((ok) => setTimeout(ok, 300));
    await agregarTab(data, )js" +
                    json(server.url("/green")).dump() + R"js();
    return data.id;
  )js");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string id = json::parse(made.value()).get<std::string>();
  const std::string sel = "#pantalla-" + id + " .iframe-wrapper";

  auto centre = [&] {
    auto r = element(sel);
    return r ? std::pair{r->x + r->width / 2, r->y + r->height / 2} : std::pair{-1, -1};
  };
  // The second tab is active: its page fills the content area, under the strip.
  ASSERT_TRUE(wait_until([&] { return element("#pantalla-" + id + " .tab-strip.visible").has_value(); }));
  ASSERT_TRUE(wait_until([&] {
    auto [x, y] = centre();
    return shows(x, y, kGreen);
  })) << "the active tab's page shows in the content area";
  auto r = element(sel);
  ASSERT_TRUE(r);
  EXPECT_TRUE(wait_until([&] {
    return shows(r->x + 3, r->y + 3, kGreen) && shows(r->x + r->width - 4, r->y + r->height - 4, kGreen);
  })) << "corner to corner";
  EXPECT_EQ(layer().webview_labels().size(), 2u);

  // A click on the first chip shows the first page in the same place.
  auto chip = element("#pantalla-" + id + " .tab-chip .tab-chip-txt");
  ASSERT_TRUE(chip);
  auto [ox, oy] = window_origin();
  click_screen(ox + chip->x + chip->width / 2, oy + chip->y + chip->height / 2);
  ASSERT_TRUE(wait_until([&] {
    auto [x, y] = centre();
    return shows(x, y, kRed);
  })) << "the other tab's page after a click on its chip";
  r = element(sel);
  ASSERT_TRUE(r);
  EXPECT_TRUE(wait_until(
      [&] { return shows(r->x + 3, r->y + 3, kRed) && shows(r->x + r->width - 4, r->y + r->height - 4, kRed); }));
  // Switching made no web view and closed none.
  EXPECT_EQ(layer().webview_labels().size(), 2u);
}

TEST_F(TabsDock, AnOpenWebBubbleShowsItsPageAtItsPlaceAndNothingOverTheRail) {
  PageServer server;
  server.set_page("/blue", "text/html", page("rgb(0,0,255)"));
  start_board();
  auto made = shell(R"js(
    const { alternarDock, crearBurbujaWeb, dockAbierto } = await import('/modules/burbujas.js');
    if (!dockAbierto()) alternarDock();
    // A bubble wider than the space left of the rail: it is clamped there.
    const data = crearBurbujaWeb()js" +
                    json(server.url("/blue")).dump() + R"js();
    data.burbW = 5000;
    return data.id;
  )js");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string id = json::parse(made.value()).get<std::string>();
  const std::string sel = "#pantalla-" + id + " .iframe-wrapper";
  ASSERT_TRUE(wait_until([&] { return element(sel).has_value(); }));
  auto rail = element("#dockWrap");
  ASSERT_TRUE(rail);
  std::optional<Rect> c;
  ASSERT_TRUE(wait_until([&] {
    c = element(sel);
    return c && shows(c->x + c->width / 2, c->y + c->height / 2, kBlue);
  })) << "the bubble's page shows in its window";
  EXPECT_LE(c->x + c->width, rail->x) << "the window ends left of the rail";
  EXPECT_TRUE(wait_until([&] { return shows(c->x + c->width - 3, c->y + 3, kBlue); })) << "up to its right edge";
  // Across the rail's whole height, nothing of the page.
  for (int y = rail->y + 4; y < rail->y + rail->height - 4; y += 20) {
    EXPECT_FALSE(shows(rail->x + 2, y, kBlue)) << "rail at y " << y;
    EXPECT_FALSE(shows(rail->x + rail->width - 3, y, kBlue)) << "rail at y " << y;
  }
  // The rail's bubble is there to click: collapsing hides the page.
  auto bubble = element("#burbujasDock .burbuja[data-id=\"" + id + "\"]");
  ASSERT_TRUE(bubble);
  auto [ox, oy] = window_origin();
  click_screen(ox + bubble->x + bubble->width / 2, oy + bubble->y + bubble->height / 2);
  EXPECT_TRUE(wait_until([&] { return !shows(c->x + c->width / 2, c->y + c->height / 2, kBlue); }))
      << "a collapsed bubble's page is hidden";
}

}  // namespace
}  // namespace zt::testing
