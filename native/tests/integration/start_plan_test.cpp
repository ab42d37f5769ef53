// A fast start: the shell hands the host a plan of the views it shows; the
// next start opens the window at the size the board was shown in, makes the
// views while the shell document loads, and the shell takes them over instead
// of making them again.
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kBlue = 0x0000FF;

class Phase : public AppTest {
 public:
  void TestBody() override {}
  std::filesystem::path plan_file() const { return m_profile + "/data/com.zentile.app/start-plan.json"; }
  json plan() const {
    std::ifstream in(plan_file());
    if (!in) return json();
    return json::parse(in, nullptr, false);
  }
};

// "wv-<id>__<tab>" → "<id>"
std::string id_of(const std::string& label) { return label.substr(3, label.find("__") - 3); }

int fail(const std::string& why) {
  std::printf("PHASE-FAILED %s\n", why.c_str());
  std::fflush(stdout);
  return 3;
}

// First run: one panel; its view ends up in the plan the host keeps.
int first_run() {
  Phase phase;
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  phase.m_keep_profile = true;
  phase.SetUp();
  phase.start_app();
  if (::testing::Test::HasFailure()) return fail("the application did not start");
  // The user makes the window larger than the one it opened at.
  gtk_window_resize(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(phase.view("main")))), 900, 640);
  if (!wait_until([&] {
        auto r = phase.shell("return [innerWidth, innerHeight];");
        return r.ok() && r.value() == "[900,640]";
      })) {
    return fail("the window did not take its new size");
  }
  auto made = phase.shell(R"js(
    localStorage.setItem('user_lang', 'en');
    localStorage.setItem('zt_autotile', '0');
    const modal = document.getElementById('langWelcomeModal');
    if (modal) modal.style.display = 'none';
    const { crearPantalla } = await import('/modules/pantallas.js');
    return crearPantalla()js" +
                          json(std::getenv("ZT_ITEST_URL")).dump() + R"js(, 40, 80).id;
  )js");
  if (!made.ok()) return fail(made.error());
  const std::string id = json::parse(made.value()).get<std::string>();
  std::string label;
  if (!wait_until([&] {
        for (const auto& l : phase.layer().webview_labels()) {
          if (l.starts_with("wv-" + id)) label = l;
        }
        return !label.empty() && phase.layer().webview_rect(label) == phase.content(id);
      })) {
    return fail("no view over the panel");
  }
  json views;
  if (!wait_until([&] {
        views = phase.plan()["views"];
        return views.is_array() && views.size() == 1 && views[0]["label"] == label;
      })) {
    return fail("no plan with the panel's view: " + phase.plan().dump());
  }
  const Rect at = *phase.layer().webview_rect(label);
  if (views[0]["x"] != at.x || views[0]["y"] != at.y || views[0]["width"] != at.width ||
      views[0]["height"] != at.height || !views[0].contains("clip")) {
    return fail("the plan does not have the view's place and clip: " + views.dump());
  }
  std::printf("PHASE-LABEL %s\n", label.c_str());
  std::fflush(stdout);
  phase.TearDown();
  return 0;
}

// Second run: the view exists before the shell has loaded, and the shell
// adopts that very view: no second one, at its panel, showing its page.
int second_run() {
  Phase phase;
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  phase.m_keep_profile = true;
  phase.SetUp();
  const std::string label = std::getenv("ZT_ITEST_LABEL");
  phase.start_layer();
  if (::testing::Test::HasFailure()) return fail("the layer did not start");
  WebKitWebView* early = phase.view(label);
  if (!early) return fail("the planned view was not made at start");
  // The widget's own mark, not its address: a view made again may reuse it.
  g_object_set_data(G_OBJECT(early), "zt-test-early", GINT_TO_POINTER(1));
  phase.wait_for_shell();
  if (::testing::Test::HasFailure()) return fail("the shell did not load");
  // The window came back at the size the board was shown in.
  auto size = phase.shell("return [innerWidth, innerHeight];");
  if (!size.ok() || size.value() != "[900,640]")
    return fail("the window opened at " + (size.ok() ? size.value() : size.error()));
  const std::string adopted =
      "const w = await import('/modules/webviews.js'); return [...w.webviewsActivos.values()].some((h) => h.label "
      "=== " +
      json(label).dump() + ");";
  if (!wait_until([&] {
        auto r = phase.shell(adopted);
        return r.ok() && r.value() == "true";
      })) {
    return fail("the shell never took the view over");
  }
  const std::string id = id_of(label);
  if (!wait_until([&] { return phase.layer().webview_rect(label) == phase.content(id); })) {
    return fail("the view is not over its panel");
  }
  pump_for(1500);
  WebKitWebView* now = phase.view(label);
  if (!now || !g_object_get_data(G_OBJECT(now), "zt-test-early")) return fail("the view was made again");
  if (phase.layer().webview_labels().size() != 1) return fail("more than one view");
  auto [ox, oy] = phase.window_origin();
  const Rect r = phase.content(id);
  if (!wait_until([&] { return pixel_near(screen_pixel(ox + r.x + r.width / 2, oy + r.y + r.height / 2), kBlue); })) {
    return fail("the page does not show in the panel");
  }
  std::printf("PHASE-ADOPTED\n");
  std::fflush(stdout);
  phase.TearDown();
  return 0;
}

// The board a user resizes and comes back to: four panels side by side in
// the 800 x 600 window the application first opens at, auto-arrange as
// ZT_ITEST_AUTOTILE says.
constexpr int kBoardPanels = 4;

// The panels' boxes, as records and as panel elements; null when the two disagree.
constexpr const char* kBoxes = R"js(
  const { state } = await import('/modules/state.js');
  const out = [];
  for (const p of state.pantallas) {
    const s = document.getElementById('pantalla-' + p.id)?.style;
    const el = s ? [s.left, s.top, s.width, s.height].map((v) => parseFloat(v)) : null;
    const rec = [p.x, p.y, p.width, p.height];
    if (JSON.stringify(el) !== JSON.stringify(rec)) return { id: p.id, record: rec, element: el };
    out.push(rec);
  }
  const stored = JSON.parse(localStorage.getItem('miniPantallasState') || '[]').map((p) => [p.x, p.y, p.width, p.height]);
  return { boxes: out, stored, toast: !!document.getElementById('zt-undo-toast'), size: [innerWidth, innerHeight], seen: window.__ztSizes ?? null };
)js";

int fit_first_run() {
  Phase phase;
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  phase.m_keep_profile = true;
  phase.SetUp();
  phase.start_app();
  if (::testing::Test::HasFailure()) return fail("the application did not start");
  auto size = phase.shell("return [innerWidth, innerHeight];");
  if (!size.ok() || size.value() != "[800,600]") return fail("first start at " + (size.ok() ? size.value() : ""));
  json records = json::array();
  for (int i = 0; i < kBoardPanels; ++i) {
    const std::string id = std::to_string(i + 1);
    const std::string url = std::string(std::getenv("ZT_ITEST_URL")) + "?" + id;
    records.push_back({{"id", id},
                       {"url", url},
                       {"isEmpty", false},
                       {"x", 12 + 186 * i},
                       {"y", 50},
                       {"width", 180},
                       {"height", 200},
                       {"zoom", 1},
                       {"modo", "adaptar"},
                       {"interactuar", true},
                       {"zIndex", 2},
                       {"tabs", json::array({{{"url", url}, {"titulo", nullptr}, {"wid", "ta"}}})},
                       {"tabActiva", 0}});
  }
  auto seeded =
      phase.shell("localStorage.setItem('user_lang', 'en'); localStorage.setItem('zt_autotile', " +
                  json(std::getenv("ZT_ITEST_AUTOTILE")).dump() + "); localStorage.setItem('miniPantallasState', " +
                  json(records.dump()).dump() + "); setTimeout(() => location.reload(), 0); return true;");
  if (!seeded.ok()) return fail(seeded.error());
  auto all_views = [&] {
    if (phase.layer().webview_labels().size() != kBoardPanels) return false;
    auto r = phase.shell(
        "return document.readyState === 'complete' && document.querySelectorAll('.mini-pantalla')"
        ".length;");
    return r.ok() && r.value() == std::to_string(kBoardPanels);
  };
  if (!wait_until(all_views)) return fail("the stored board did not come up");
  // The user makes the window larger, as a window manager would: on the X window.
  // A title of its own, so that xdotool finds this window and no other.
  const std::string title = "zt-fit-" + std::to_string(::getpid());
  gtk_window_set_title(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(phase.view("main")))), title.c_str());
  pump_for(100);
  xdotool_async({"search", "--name", title, "windowsize", "%@", "1000", "700"});
  if (!wait_until([&] {
        auto r = phase.shell("return [innerWidth, innerHeight];");
        return r.ok() && r.value() == "[1000,700]";
      })) {
    return fail("the window did not take its new size");
  }
  // Settled: the board was fitted to the new window and stored, and the plan has the window's size.
  json boxes;
  if (!wait_until([&] {
        auto r = phase.shell(kBoxes);
        if (!r.ok()) return false;
        boxes = json::parse(r.value(), nullptr, false);
        if (!boxes.contains("boxes") || boxes["boxes"] != boxes["stored"] || boxes["boxes"].size() != kBoardPanels)
          return false;
        int right = 0;
        for (const auto& b : boxes["boxes"]) right = std::max(right, b[0].get<int>() + b[2].get<int>());
        // Without auto-arrange the last panel's right edge scales from 750 to 938; with it, tiles reach the rail.
        return right == (std::string(std::getenv("ZT_ITEST_AUTOTILE")) == "0" ? 938 : 1000 - 44);
      })) {
    return fail("the board was not fitted to 1000 x 700: " + boxes.dump());
  }
  if (!wait_until([&] {
        const json w = phase.plan()["window"];
        return w.is_object() && w["width"] == 1000 && w["height"] == 700;
      })) {
    return fail("the plan does not remember 1000 x 700: " + phase.plan().dump());
  }
  std::printf("PHASE-BOXES %s\n", boxes["boxes"].dump().c_str());
  std::fflush(stdout);
  phase.TearDown();
  return 0;
}

// The restart: the window opens at the remembered size before the shell
// measures the board, so the board comes back exactly as it was shown.
int fit_second_run() {
  Phase phase;
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  phase.m_keep_profile = true;
  phase.SetUp();
  phase.start_layer();
  if (::testing::Test::HasFailure()) return fail("the layer did not start");
  // Every size the shell document sees, from its first script on. The main
  // loop has not run yet, so the script is in place before the document loads.
  g_autoptr(WebKitUserScript) sizes = webkit_user_script_new(
      "window.__ztSizes = [[innerWidth, innerHeight]];"
      "addEventListener('resize', () => window.__ztSizes.push([innerWidth, innerHeight]));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(phase.view("main")), sizes);
  phase.wait_for_shell();
  if (::testing::Test::HasFailure()) return fail("the application did not start");
  if (!wait_until([&] { return phase.layer().webview_labels().size() == kBoardPanels; })) {
    return fail("the views did not come up");
  }
  // Past every start-up step that could move a panel (the dock's at 400 ms,
  // a resize 140 ms after the window changed) and the views' placement.
  pump_for(1500);
  auto r = phase.shell(kBoxes);
  if (!r.ok()) return fail(r.error());
  std::printf("PHASE-AFTER %s\n", r.value().c_str());
  std::fflush(stdout);
  phase.TearDown();
  return 0;
}

const bool kFirst = register_phase("plan-first", first_run);
const bool kSecond = register_phase("plan-second", second_run);
const bool kFitFirst = register_phase("fit-first", fit_first_run);
const bool kFitSecond = register_phase("fit-second", fit_second_run);

class StartPlanTest : public AppTest {};

TEST_F(StartPlanTest, TheNextStartOpensAtTheBoardsSizeMakesItsViewsEarlyAndTheShellAdoptsThem) {
  PageServer server;
  server.set_page("/blue", "text/html", "<body style='margin:0;background:rgb(0,0,255)'></body>");
  std::string out;
  std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir(), "ZT_ITEST_URL=" + server.url("/blue")};
  ASSERT_EQ(run_phase("plan-first", env, &out), 0) << out;
  const auto at = out.find("PHASE-LABEL ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string label = out.substr(at + 12, out.find('\n', at) - at - 12);
  env.push_back("ZT_ITEST_LABEL=" + label);
  ASSERT_EQ(run_phase("plan-second", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-ADOPTED"), std::string::npos) << out;
}

// A board fitted to a window made larger, then a restart: the window comes
// back at its size and the board exactly as it was shown, with auto-arrange
// "0" (scaled) or "1" (tiled).
void resize_and_restart(const std::string& profile, const std::string& autotile) {
  PageServer server;
  server.set_page("/blue", "text/html", "<body style='margin:0;background:rgb(0,0,255)'></body>");
  std::string out;
  const std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile, "ZT_ITEST_URL=" + server.url("/blue"),
                                        "ZT_ITEST_AUTOTILE=" + autotile};
  ASSERT_EQ(run_phase("fit-first", env, &out), 0) << out;
  auto at = out.find("PHASE-BOXES ");
  ASSERT_NE(at, std::string::npos) << out;
  const json shown = json::parse(out.substr(at + 12, out.find('\n', at) - at - 12));
  ASSERT_EQ(run_phase("fit-second", env, &out), 0) << out;
  at = out.find("PHASE-AFTER ");
  ASSERT_NE(at, std::string::npos) << out;
  const json after = json::parse(out.substr(at + 12, out.find('\n', at) - at - 12));
  EXPECT_EQ(after["size"], json::array({1000, 700}));
  // The shell never measured the board at another size.
  EXPECT_EQ(after["seen"], json::array({json::array({1000, 700})})) << after.dump();
  // What the user saw before the restart, shown and stored; no re-arrangement at start.
  EXPECT_EQ(after["boxes"], shown) << after.dump();
  EXPECT_EQ(after["stored"], shown) << after.dump();
  EXPECT_EQ(after["toast"], false);
  if (autotile == "1") {
    int right = 0;
    for (const auto& b : after["boxes"]) right = std::max(right, b[0].get<int>() + b[2].get<int>());
    EXPECT_EQ(right, 1000 - 44) << "the tiles reach the rail";
  }
}

TEST_F(StartPlanTest, WithoutAutoArrangeABoardScaledToALargerWindowComesBackAsShownAfterARestart) {
  resize_and_restart(profile_dir(), "0");
}

TEST_F(StartPlanTest, WithAutoArrangeTheTilesOfALargerWindowReachItsRightEdgeAfterARestart) {
  resize_and_restart(profile_dir(), "1");
}

}  // namespace
}  // namespace zt::testing
