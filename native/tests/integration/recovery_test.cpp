// Web processes: pages of one site share one, other sites and the shell keep
// their own; a page whose process dies says so and comes back while the
// other panels never notice; the shell's own process dying brings the whole
// board back from storage.
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kBlue = 0x0000FF;
constexpr std::uint32_t kRed = 0xFF0000;

int new_process(const std::set<int>& before) {
  for (int pid : web_processes()) {
    if (!before.contains(pid)) return pid;
  }
  return 0;
}

bool alive(int pid) { return kill(pid, 0) == 0; }

class Recovery : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    m_server.set_page("/blue", "text/html", "<body style='margin:0;background:rgb(0,0,255)'></body>");
    m_server.set_page("/red", "text/html", "<body style='margin:0;background:rgb(255,0,0)'></body>");
    m_server.set_page("/green", "text/html", "<body style='margin:0;background:rgb(0,255,0)'></body>");
  }

  void quiet_board() {
    ASSERT_TRUE(shell(R"js(
      localStorage.setItem('user_lang', 'en');
      localStorage.setItem('zt_autotile', '0');
      const modal = document.getElementById('langWelcomeModal');
      if (modal) modal.style.display = 'none';
    )js")
                    .ok());
  }

  // Makes a panel of this address at (x, y) and waits for its page's colour
  // in its content area; answers its id.
  std::string panel_at(const std::string& url, int x, int y, std::uint32_t colour) {
    auto made = shell(
        "const { crearPantalla } = await import('/modules/pantallas.js');"
        "return crearPantalla(" +
        json(url).dump() + ", " + std::to_string(x) + ", " + std::to_string(y) + ").id;");
    EXPECT_TRUE(made.ok()) << made.error();
    if (!made.ok()) return {};
    const std::string id = json::parse(made.value()).get<std::string>();
    EXPECT_TRUE(wait_until([&] { return shows(id, colour); })) << "panel " << id << " shows " << url;
    return id;
  }
  // The test server's address under another site's name.
  std::string on_localhost(const std::string& path) const {
    std::string url = m_server.url(path);
    return url.replace(url.find("127.0.0.1"), 9, "localhost");
  }
  // The same for a page of the test server, filling the new web process that runs it.
  std::string panel(const std::string& url, int x, int y, std::uint32_t colour, int* pid) {
    const auto before = web_processes();
    const std::string id = panel_at(url, x, y, colour);
    EXPECT_TRUE(wait_until([&] { return (*pid = new_process(before)) != 0; })) << "its page has a web process";
    return id;
  }

  // The centre of the panel's content area shows this colour on the screen.
  bool shows(const std::string& id, std::uint32_t colour) {
    Rect r = content(id);
    if (r.width == 0) return false;
    auto [ox, oy] = window_origin();
    return pixel_near(screen_pixel(ox + r.x + r.width / 2, oy + r.y + r.height / 2), colour);
  }

  bool stopped(const std::string& id) {
    auto r = shell("return document.querySelector('#pantalla-" + id + "').classList.contains('parada');");
    return r.ok() && r.value() == "true";
  }

  PageServer m_server;
};

TEST_F(Recovery, ACrashedPageReloadsOnceThenWaitsForTheUserAndOtherPanelsStayLive) {
  start_app();
  quiet_board();
  int red_pid = 0, blue_pid = 0;
  // Two sites, so two web processes.
  const std::string red = panel(m_server.url("/red"), 20, 80, kRed, &red_pid);
  const std::string blue = panel(on_localhost("/blue"), 420, 80, kBlue, &blue_pid);
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  ASSERT_NE(red_pid, blue_pid);

  // The first crash: the page comes back by itself in a new web process.
  auto before = web_processes();
  ASSERT_EQ(kill(blue_pid, SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] { return stopped(blue); })) << "the panel shows that its page stopped";
  ASSERT_TRUE(wait_until([&] { return !stopped(blue) && shows(blue, kBlue); })) << "reloaded once by itself";
  EXPECT_TRUE(alive(red_pid));
  EXPECT_TRUE(shows(red, kRed)) << "the other panel's page is untouched";
  before.erase(blue_pid);
  int second_pid = 0;
  ASSERT_TRUE(wait_until([&] { return (second_pid = new_process(before)) != 0; }));

  // A second crash within a minute: the stopped state stays, drawn where the
  // page was, until the user's click on its button.
  ASSERT_EQ(kill(second_pid, SIGKILL), 0);
  ASSERT_TRUE(wait_until([&] { return stopped(blue); }));
  ASSERT_TRUE(wait_until([&] { return !shows(blue, kBlue); })) << "the dead page is not drawn over its panel";
  auto button = shell("const b = document.querySelector('#pantalla-" + blue +
                      " .page-stopped-reload').getBoundingClientRect();"
                      "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];");
  ASSERT_TRUE(button.ok()) << button.error();
  auto text = shell("return document.querySelector('#pantalla-" + blue + " .page-stopped-text').textContent;");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(text.value(), "\"This page stopped\"");
  json at = json::parse(button.value());
  auto [ox, oy] = window_origin();
  // The button is on the screen: the stopped state is what the user sees there.
  const std::uint32_t under_button = screen_pixel(ox + at[0].get<int>(), oy + at[1].get<int>());
  EXPECT_FALSE(pixel_near(under_button, kBlue));
  EXPECT_TRUE(stopped(blue)) << "no second automatic reload";
  click_screen(ox + at[0].get<int>(), oy + at[1].get<int>());
  EXPECT_TRUE(wait_until([&] { return !stopped(blue) && shows(blue, kBlue); })) << "the click reloads the page";
  EXPECT_TRUE(alive(red_pid));
  EXPECT_TRUE(shows(red, kRed));
}

TEST_F(Recovery, TheShellsOwnCrashBringsTheBoardBackWithItsViews) {
  const auto at_start = web_processes();
  start_app();
  int shell_pid = 0;
  ASSERT_TRUE(wait_until([&] { return (shell_pid = new_process(at_start)) != 0; }));
  quiet_board();
  int blue_pid = 0;
  const std::string blue = panel(m_server.url("/blue"), 60, 90, kBlue, &blue_pid);
  ASSERT_FALSE(blue.empty());
  auto labels_before = layer().webview_labels();
  ASSERT_EQ(labels_before.size(), 1u);

  ASSERT_EQ(kill(shell_pid, SIGKILL), 0);
  // The old page's view goes with the shell; the reloaded shell makes it again.
  ASSERT_TRUE(wait_until([&] { return !alive(blue_pid); })) << "the old views were closed";
  ASSERT_TRUE(wait_until([&] {
    auto r = shell("return !!window.__ZENTILE__ && !!document.querySelector('#pantalla-" + blue + "');");
    return r.ok() && r.value() == "true";
  })) << "the board is back from storage";
  EXPECT_TRUE(wait_until([&] { return layer().webview_labels() == labels_before; }));
  EXPECT_TRUE(wait_until([&] { return layer().webview_rect(labels_before[0]) == content(blue); }));
  EXPECT_TRUE(wait_until([&] { return shows(blue, kBlue); })) << "its page shows again at its place";
}

class Sharing : public Recovery {};

TEST_F(Sharing, PagesOfOneSiteShareAProcessOtherSitesAndTheShellDoNotAndACrashBringsBothBack) {
  const auto at_start = web_processes();
  start_app();
  int shell_pid = 0;
  ASSERT_TRUE(wait_until([&] { return (shell_pid = new_process(at_start)) != 0; }));
  quiet_board();
  int red_pid = 0;
  const std::string red = panel(m_server.url("/red"), 20, 80, kRed, &red_pid);
  ASSERT_FALSE(red.empty());
  ASSERT_NE(red_pid, shell_pid);

  // A second page of the same site joins the first one's process.
  const std::string blue = panel_at(m_server.url("/blue"), 420, 80, kBlue);
  ASSERT_FALSE(blue.empty());
  EXPECT_EQ(web_processes(), (std::set<int>{shell_pid, red_pid})) << "one process for the site, one for the shell";

  // localhost is another site than 127.0.0.1, even on the same server.
  auto before = web_processes();
  const std::string green = panel_at(on_localhost("/green"), 20, 380, 0x00FF00);
  ASSERT_FALSE(green.empty());
  int green_pid = 0;
  ASSERT_TRUE(wait_until([&] { return (green_pid = new_process(before)) != 0; }));
  EXPECT_EQ(web_processes().size(), 3u);

  // The shared process dies: both pages of the site come back, the other site never noticed.
  ASSERT_EQ(kill(red_pid, SIGKILL), 0);
  EXPECT_TRUE(wait_until([&] { return !stopped(red) && !stopped(blue) && shows(red, kRed) && shows(blue, kBlue); }))
      << "both pages of the site are back";
  EXPECT_TRUE(alive(green_pid));
  EXPECT_TRUE(shows(green, 0x00FF00));
  EXPECT_TRUE(alive(shell_pid));
}

TEST_F(Sharing, TheSettingGivesEveryNewPageItsOwnProcess) {
  start_app();
  quiet_board();
  // The settings card's box, as the user ticks it.
  auto ticked = shell(
      "document.getElementById('separateProcessInput').click();"
      "return localStorage.getItem('zt_proceso_separado');");
  ASSERT_TRUE(ticked.ok()) << ticked.error();
  ASSERT_EQ(ticked.value(), "\"1\"");
  int red_pid = 0, blue_pid = 0;
  const std::string red = panel(m_server.url("/red"), 20, 80, kRed, &red_pid);
  const std::string blue = panel(m_server.url("/blue"), 420, 80, kBlue, &blue_pid);
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(blue.empty());
  EXPECT_NE(red_pid, blue_pid) << "one site, yet a process each";
}

}  // namespace
}  // namespace zt::testing
