// Cropping a live page in the real application: the user draws a rectangle
// on the page with the pointer; afterwards the panel shows only that region,
// and still does after the application restarts with the same profile.
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// Red everywhere except a green block at document (100, 100)-(500, 400).
constexpr const char* kPage =
    "<!doctype html><html><head><title>Crop me</title></head>"
    "<body style=\"margin:0;width:1400px;height:1000px;background:rgb(255,0,0)\">"
    "<div style=\"position:absolute;left:100px;top:100px;width:400px;height:300px;"
    "background:rgb(0,255,0)\"></div></body></html>";

// The rectangle drawn, in document (= viewport, unscrolled) coordinates: inside the green block.
constexpr int kX0 = 150, kY0 = 150, kX1 = 450, kY1 = 350;

struct Box {
  double left = 0, top = 0, width = 0, height = 0;
};

Box box_of(const json& j) { return {j["left"], j["top"], j["width"], j["height"]}; }

// A drag through the X server: press, several moves, release.
void drag_screen(int x0, int y0, int x1, int y1) {
  std::string cmd = "xdotool mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1";
  for (int i = 1; i <= 6; ++i) {
    cmd += " mousemove " + std::to_string(x0 + (x1 - x0) * i / 6) + " " + std::to_string(y0 + (y1 - y0) * i / 6) +
           " sleep 0.03";
  }
  cmd += " mouseup 1";
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, &error)) {
    ADD_FAILURE() << "xdotool: " << (error ? error->message : "failed");
    if (error) g_error_free(error);
  }
}

class CropPhase : public AppTest {
 public:
  void TestBody() override {}

  json record() {
    auto r = shell("return JSON.parse(localStorage.getItem('miniPantallasState') || '[]');");
    return r.ok() ? json::parse(r.value()) : json::array();
  }

  // The content area of the panel in window coordinates.
  Box content(const std::string& id) {
    auto r = shell("const e = document.querySelector('#pantalla-" + id +
                   " .iframe-wrapper'); return e ? e.getBoundingClientRect().toJSON() : null;");
    if (!r.ok() || r.value() == "null") return {};
    return box_of(json::parse(r.value()));
  }

  std::uint32_t at(double x, double y) {
    auto [ox, oy] = window_origin();
    return screen_pixel(ox + static_cast<int>(x), oy + static_cast<int>(y));
  }

  // The content area shows the green region edge to edge, and the red page
  // around it shows nowhere beside the panel.
  bool shows_only_region(const std::string& id) {
    Box c = content(id);
    if (c.width < 50 || c.height < 50) return false;
    const double in = 4;
    const double xs[] = {c.left + in, c.left + c.width / 2, c.left + c.width - in};
    const double ys[] = {c.top + in, c.top + c.height / 2, c.top + c.height - in};
    for (double x : xs)
      for (double y : ys)
        if (!pixel_near(at(x, y), kGreen, 24)) return false;
    // Beyond the content area the frozen web view (the page's full viewport) is clipped away.
    const double outside[][2] = {{c.left + c.width + 12, c.top + c.height / 2},
                                 {c.left + c.width / 2, c.top + c.height + 12}};
    for (auto& p : outside) {
      const std::uint32_t px = at(p[0], p[1]);
      if (pixel_near(px, kRed, 40) || pixel_near(px, kGreen, 40)) return false;
    }
    return true;
  }
};

// First run: open the page as a mini-screen, draw the crop with the pointer.
int draw_phase() {
  CropPhase p;
  p.m_profile = std::getenv("ZT_ITEST_PROFILE");
  p.m_keep_profile = true;
  p.SetUp();
  p.start_app();
  if (::testing::Test::HasFailure()) return 2;
  const std::string url = std::getenv("ZT_ITEST_PAGE");

  // English, manual placement, no welcome dialog; then one mini-screen, made large.
  auto made = p.shell(R"js(
    localStorage.setItem('user_lang', 'en');
    localStorage.setItem('zt_autotile', '0');
    const modal = document.getElementById('langWelcomeModal');
    if (modal) modal.style.display = 'none';
    const { crearPantalla } = await import('/modules/pantallas.js');
    const d = crearPantalla()js" +
                      json(url).dump() + R"js();
    d.width = Math.min(820, window.innerWidth - 80);
    d.height = Math.min(600, window.innerHeight - 100);
    const el = document.getElementById('pantalla-' + d.id);
    el.style.width = d.width + 'px';
    el.style.height = d.height + 'px';
    return d.id;
  )js");
  if (!made.ok()) {
    std::printf("PHASE-ERROR %s\n", made.error().c_str());
    return 3;
  }
  const std::string id = json::parse(made.value()).get<std::string>();
  const std::string label_js =
      "const { labelActivo } = await import('/modules/utils.js');"
      "const { buscarPantalla } = await import('/modules/state.js');"
      "return labelActivo(buscarPantalla('" +
      id + "'));";
  // The page shows, red, in the content area.
  if (!wait_until([&] {
        Box c = p.content(id);
        return c.width > 300 && pixel_near(p.at(c.left + 20, c.top + 20), kRed, 24);
      })) {
    std::printf("PHASE-ERROR the page never showed\n");
    return 4;
  }

  // The crop button: zoom 1, the selection overlay in the page.
  auto started = p.shell("document.querySelector('#pantalla-" + id + " .crop-toggle-btn').click(); return true;");
  if (!started.ok()) return 5;
  auto label = p.shell(label_js);
  if (!label.ok()) return 6;
  const std::string lbl = json::parse(label.value()).get<std::string>();
  if (!wait_until([&] {
        WebKitWebView* v = p.view(lbl);
        if (!v) return false;
        auto r = eval_js(v, "return !!document.getElementById('mp-crop-ui');");
        return r.ok() && r.value() == "true";
      })) {
    std::printf("PHASE-ERROR no selection overlay\n");
    return 7;
  }
  // The page is at zoom 1 under the darkening overlay: the green block
  // starts at (100, 100) of the content area (at 60 % it would start at 60).
  constexpr std::uint32_t kDimGreen = 0x00BF00, kDimRed = 0xBF0000;
  if (!wait_until([&] {
        Box c = p.content(id);
        return pixel_near(p.at(c.left + 103, c.top + 103), kDimGreen, 24) &&
               pixel_near(p.at(c.left + 96, c.top + 120), kDimRed, 24);
      })) {
    std::printf("PHASE-ERROR the page is not at zoom 1\n");
    return 8;
  }

  Box c = p.content(id);
  auto [ox, oy] = p.window_origin();
  drag_screen(ox + static_cast<int>(c.left) + kX0, oy + static_cast<int>(c.top) + kY0,
              ox + static_cast<int>(c.left) + kX1, oy + static_cast<int>(c.top) + kY1);

  if (!wait_until([&] {
        json recs = p.record();
        return !recs.empty() && recs[0].value("modo", "") == "recortar";
      })) {
    std::printf("PHASE-ERROR the crop never completed: %s\n", p.record().dump().c_str());
    return 9;
  }
  bool only = wait_until([&] { return p.shows_only_region(id); });
  std::printf("PHASE-RECORD %s\n", p.record()[0].dump().c_str());
  std::printf("PHASE-RESULT %s\n", only ? "region" : "not-region");
  std::fflush(stdout);
  p.TearDown();
  return only ? 0 : 10;
}

// Second run with the same profile: the stored crop shows the same region.
int restart_phase() {
  CropPhase p;
  p.m_profile = std::getenv("ZT_ITEST_PROFILE");
  p.m_keep_profile = true;
  p.SetUp();
  p.start_app();
  if (::testing::Test::HasFailure()) return 2;
  json recs = p.record();
  if (recs.empty()) return 3;
  const std::string id = recs[0]["id"].get<std::string>();
  bool only = wait_until([&] { return p.shows_only_region(id); }, 20000);
  std::printf("PHASE-RESULT %s\n", only ? "region" : "not-region");
  std::fflush(stdout);
  p.TearDown();
  return only ? 0 : 10;
}

const bool kDrawPhase = register_phase("crop-draw", draw_phase);
const bool kRestartPhase = register_phase("crop-restart", restart_phase);

class Crop : public AppTest {};

TEST_F(Crop, DrawnRegionFillsThePanelAndSurvivesARestart) {
  PageServer server;
  server.set_page("/crop", "text/html", kPage);
  std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir(), "ZT_ITEST_PAGE=" + server.url("/crop")};
  std::string out;
  ASSERT_EQ(run_phase("crop-draw", env, &out), 0) << out;
  json rec = json::parse(out.substr(out.find("PHASE-RECORD ") + 13,
                                    out.find('\n', out.find("PHASE-RECORD ")) - out.find("PHASE-RECORD ") - 13));
  // The message carries the drawn rectangle in document coordinates.
  EXPECT_NEAR(rec["crop"]["absX"].get<double>(), kX0, 2) << out;
  EXPECT_NEAR(rec["crop"]["absY"].get<double>(), kY0, 2) << out;
  EXPECT_NEAR(rec["crop"]["absW"].get<double>(), kX1 - kX0, 3) << out;
  EXPECT_NEAR(rec["crop"]["absH"].get<double>(), kY1 - kY0, 3) << out;
  EXPECT_EQ(rec["freezeSize"], true);
  EXPECT_EQ(rec["interactuar"], false);

  ASSERT_EQ(run_phase("crop-restart", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-RESULT region"), std::string::npos) << out;
}

}  // namespace
}  // namespace zt::testing
