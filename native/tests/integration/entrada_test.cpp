// Pointer and keys on the real layer with a real pointer: a click on a page
// in the back reaches the page and brings its panel forward, the wheel
// scrolls a page in the back and leaves the focus alone, keys reach only the
// focused panel's page, a locked page takes neither click nor wheel, and a
// middle click on a link opens a tab behind the page.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

// Sized in viewport units, so that the same fraction of the content area
// hits the same element at any zoom: a button on top, a text field, a link,
// and a body tall enough to scroll.
constexpr const char* kPage = R"html(<!doctype html><title>input</title>
<body style="margin:0;height:1000vh;background:#fff">
<button id="b" style="position:fixed;left:0;top:0;width:100vw;height:30vh"
  onclick="window.__clicks = (window.__clicks || 0) + 1">Press</button>
<input id="i" style="position:fixed;left:0;top:35vh;width:100vw;height:15vh;box-sizing:border-box">
<a id="l" href="/other" style="position:fixed;left:0;top:55vh;width:100vw;height:20vh;display:block">other page</a>
</body>)html";

class Entrada : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    m_server.set_page("/page", "text/html", kPage);
    m_server.set_page("/other", "text/html", "<!doctype html><title>other</title><p>other");
    start_app();
    // The back panel first, the front one beside it: it is focused.
    m_back = make_panel(m_server.url("/page"), 20, 80);
    ASSERT_FALSE(m_back.empty());
    ASSERT_TRUE(wait_until([&] { return ready(m_back); })) << "the back panel's page loads";
    m_front = make_panel(m_server.url("/page"), 450, 80);
    ASSERT_FALSE(m_front.empty());
    ASSERT_TRUE(wait_until([&] { return ready(m_front); })) << "the front panel's page loads";
    ASSERT_TRUE(wait_until([&] { return focused() == m_front; })) << "the panel made last is focused";
    // Both pages take the pointer once the shell has reconciled the focus.
    ASSERT_TRUE(wait_until([&] { return overlay_shown(m_back) == "false"; })) << "the back page takes clicks";
  }

  bool ready(const std::string& id) {
    const std::string label = label_of(id);
    if (label.empty() || !view(label)) return false;
    auto r = page(id, "return !!document.getElementById('l') && document.readyState === 'complete';");
    return r == "true" && content(id).width > 0;
  }
  // The JSON answer of `body` in a panel's page ("" on failure).
  std::string page(const std::string& id, const std::string& body) {
    WebKitWebView* v = view(label_of(id));
    if (!v) return {};
    auto r = eval_js(v, body, nullptr, 3000);
    return r.ok() ? r.value() : std::string();
  }
  std::string focused() {
    auto r = shell("return (await import('/modules/webviews.js')).focusedPantallaId;", 3000);
    if (!r.ok() || r.value() == "null") return {};
    return json::parse(r.value()).get<std::string>();
  }
  // Whether the panel's focus overlay (the shell's stand-in for a page that
  // takes no pointer) shows: "true", "false", or "" when it is not there.
  std::string overlay_shown(const std::string& id) {
    auto r = shell("const o = document.querySelector('#pantalla-" + id +
                       " .focus-overlay'); return o ? o.style.display !== 'none' : null;",
                   3000);
    return r.ok() && r.value() != "null" ? r.value() : std::string();
  }
  // A point of a panel's content area, in screen coordinates, at the given
  // fractions of its width and height.
  std::pair<int, int> at(const std::string& id, double fx, double fy) {
    Rect c = content(id);
    auto [ox, oy] = window_origin();
    return {ox + c.x + static_cast<int>(c.width * fx), oy + c.y + static_cast<int>(c.height * fy)};
  }
  void wheel_down(const std::string& id, int notches) {
    auto [x, y] = at(id, 0.5, 0.9);
    std::vector<std::string> args = {"mousemove", std::to_string(x), std::to_string(y)};
    for (int i = 0; i < notches; ++i) args.insert(args.end(), {"click", "5"});
    xdotool_async(args);
  }
  int clicks(const std::string& id) {
    auto r = page(id, "return window.__clicks || 0;");
    return r.empty() ? -1 : std::stoi(r);
  }
  double scroll_y(const std::string& id) {
    auto r = page(id, "return window.scrollY;");
    return r.empty() ? -1 : std::stod(r);
  }

  PageServer m_server;
  std::string m_back, m_front;
};

TEST_F(Entrada, OneClickOnAButtonInABackPageFiresItAndBringsThePanelForward) {
  ASSERT_EQ(clicks(m_back), 0);
  auto [x, y] = at(m_back, 0.5, 0.15);
  click_screen(x, y);
  EXPECT_TRUE(wait_until([&] { return clicks(m_back) == 1; }, 5000)) << "the first click reached the button";
  EXPECT_TRUE(wait_until([&] { return focused() == m_back; }, 5000)) << "and brought the panel forward";
  auto z = shell(
      "const z = (id) => Number(getComputedStyle(document.getElementById('pantalla-' + id)).zIndex);"
      "return z('" +
      m_back + "') > z('" + m_front + "');");
  ASSERT_TRUE(z.ok()) << z.error();
  EXPECT_EQ(z.value(), "true") << "the panel is stacked above the other";
  EXPECT_EQ(clicks(m_front), 0) << "the other page heard nothing";
}

TEST_F(Entrada, TheWheelScrollsABackPageAndLeavesTheFocus) {
  ASSERT_EQ(scroll_y(m_back), 0);
  wheel_down(m_back, 5);
  EXPECT_TRUE(wait_until([&] { return scroll_y(m_back) > 0; }, 5000)) << "the back page scrolled";
  pump_for(300);
  EXPECT_EQ(focused(), m_front) << "the wheel is no press: the focus stays";
  EXPECT_EQ(scroll_y(m_front), 0) << "the front page did not scroll";
}

TEST_F(Entrada, KeysReachOnlyThePageOfTheFocusedPanel) {
  // A click in the back page's text field focuses its panel, and keys follow.
  auto [x, y] = at(m_back, 0.5, 0.42);
  click_screen(x, y);
  ASSERT_TRUE(wait_until([&] { return focused() == m_back; }, 5000));
  ASSERT_TRUE(wait_until([&] { return page(m_back, "return document.activeElement.id;") == "\"i\""; }, 5000));
  xdotool_async({"type", "ab"});
  EXPECT_TRUE(wait_until([&] { return page(m_back, "return document.getElementById('i').value;") == "\"ab\""; }, 5000))
      << "keys reach the page just clicked";

  // The shell focuses the other panel without a click on either page: the
  // page that holds the toolkit's focus loses its keys.
  auto moved = shell(
      "const { traerAlFrente } = await import('/modules/frente.js');"
      "const { buscarPantalla } = await import('/modules/state.js');"
      "traerAlFrente(buscarPantalla('" +
      m_front + "')); return true;");
  ASSERT_TRUE(moved.ok()) << moved.error();
  ASSERT_TRUE(wait_until([&] { return page(m_back, "return document.hasFocus();") == "false"; }, 5000))
      << "the page in the back gives the focus back";
  xdotool_async({"type", "cd"});
  pump_for(400);
  EXPECT_EQ(page(m_back, "return document.getElementById('i').value;"), "\"ab\"") << "no key reached the back page";
}

TEST_F(Entrada, ALockedPageTakesNeitherClickNorWheel) {
  auto locked = shell("document.querySelector('#pantalla-" + m_back + " .toggle-interact').click(); return true;");
  ASSERT_TRUE(locked.ok()) << locked.error();
  ASSERT_TRUE(wait_until([&] { return overlay_shown(m_back) == "true"; }, 5000)) << "the lock shows the overlay";
  wheel_down(m_back, 5);
  auto [x, y] = at(m_back, 0.5, 0.15);
  click_screen(x, y);
  // The click reached the panel (which comes forward) and not the page.
  ASSERT_TRUE(wait_until([&] { return focused() == m_back; }, 5000)) << "a click on a locked page focuses its panel";
  pump_for(300);
  EXPECT_EQ(clicks(m_back), 0) << "the button heard nothing";
  EXPECT_EQ(scroll_y(m_back), 0) << "the page did not scroll";
}

TEST_F(Entrada, AMiddleOrCtrlClickOnALinkAddsATabAndThePageStays) {
  auto [x, y] = at(m_back, 0.5, 0.65);
  const std::string gx = std::to_string(x), gy = std::to_string(y);
  xdotool_async({"mousemove", gx, gy, "click", "2"});
  auto tabs = [&] {
    auto r = shell("const d = (await import('/modules/state.js')).buscarPantalla('" + m_back +
                       "'); return d ? [(d.tabs || []).map((t) => new URL(t.url).pathname), d.tabActiva ?? 0] : null;",
                   3000);
    return r.ok() ? r.value() : std::string();
  };
  EXPECT_TRUE(wait_until([&] { return tabs() == R"([["/page","/other"],0])"; }, 5000))
      << "a tab on the link, behind the page; got " << tabs();
  // Ctrl with the left button does the same.
  xdotool_async({"mousemove", gx, gy, "keydown", "ctrl", "click", "1", "keyup", "ctrl"});
  EXPECT_TRUE(wait_until([&] { return tabs() == R"([["/page","/other","/other"],0])"; }, 5000))
      << "a Ctrl+click adds another; got " << tabs();
  pump_for(300);
  EXPECT_EQ(page(m_back, "return location.pathname;"), "\"/page\"") << "the page was not replaced";
  auto count = shell("return (await import('/modules/state.js')).state.pantallas.length;");
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(count.value(), "2") << "no panel was made for the link";
}

}  // namespace
}  // namespace zt::testing
