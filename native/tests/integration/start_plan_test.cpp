// A fast start: the shell hands the host a plan of the views it shows; the
// next start opens the window at the size the board was shown in, makes the
// views while the shell document loads, and the shell takes them over instead
// of making them again.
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

const bool kFirst = register_phase("plan-first", first_run);
const bool kSecond = register_phase("plan-second", second_run);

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

}  // namespace
}  // namespace zt::testing
