// Keyboard shortcuts on the real layer: pressed while a page's text field
// has the focus they reach the shell, once, and never the page; other keys
// typed there still reach the page.
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

// A page that is one large text field, recording every key press it sees
// (the modifier keys' own presses aside: they are no shortcut and pass).
constexpr const char* kFieldPage =
    "<!doctype html><html><body style=\"margin:0\">"
    "<input id=\"f\" style=\"width:100%;height:240px;font-size:40px\">"
    "<script>window.keys = []; addEventListener('keydown', (e) => { if (!['Control', 'Alt', 'Shift'].includes(e.key)) "
    "keys.push((e.ctrlKey ? 'ctrl+' : '') + (e.altKey ? 'alt+' : '') + e.key); }, true);</script>"
    "</body></html>";

class Shortcuts : public AppTest {
 protected:
  json shell_json(const std::string& body) {
    auto r = shell(body);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(r.value()) : json();
  }
  json page_json(const std::string& label, const std::string& body) {
    auto r = eval_js(view(label), body);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? json::parse(r.value()) : json();
  }
  // Names the shell heard on the "shortcut" event, in order.
  json heard() { return shell_json("return window.__heard.map((p) => JSON.parse(p).name);"); }
  void keys(std::vector<std::string> args) {
    args.insert(args.begin(), "key");
    xdotool_async(std::move(args));
  }
};

TEST_F(Shortcuts, TakenBeforeAFocusedPageWhileOtherKeysStillReachIt) {
  PageServer server;
  server.set_page("/field", "text/html", kFieldPage);
  start_app();
  const std::string id = make_panel(server.url("/field"), 40, 80);
  ASSERT_FALSE(id.empty());
  std::string label;
  ASSERT_TRUE(wait_until([&] {
    label = label_of(id);
    return !label.empty() && view(label) && page_json(label, "return !!document.getElementById('f');") == true;
  }));
  // The shell's own listeners: the bus event, and every key its document sees.
  ASSERT_TRUE(shell(R"js(
    window.__heard = [];
    window.__shellKeys = [];
    await window.__ZENTILE__.listen('shortcut', (e) => window.__heard.push(e.payload));
    addEventListener('keydown', (e) => window.__shellKeys.push((e.ctrlKey ? 'ctrl+' : '') + e.key), true);
    return true;
  )js")
                  .ok());
  const auto field = [&] { return page_json(label, "return document.getElementById('f').value;"); };
  const auto palette_text = [&] {
    return shell_json("return document.querySelector('#zt-palette .paleta-campo')?.value ?? null;");
  };

  // The user clicks into the page's field and types.
  const Rect box = content(id);
  ASSERT_GT(box.width, 0);
  auto [ox, oy] = window_origin();
  click_screen(ox + box.x + box.width / 2, oy + box.y + 20);
  ASSERT_TRUE(wait_until([&] { return page_json(label, "return document.activeElement?.id ?? null;") == "f"; }));
  xdotool_async({"type", "ab"});
  ASSERT_TRUE(wait_until([&] { return field() == "ab"; })) << field();

  // Ctrl+K opens the palette, which takes the keyboard from the page.
  keys({"ctrl+k"});
  ASSERT_TRUE(wait_until([&] { return heard().size() == 1; }));
  ASSERT_TRUE(wait_until([&] {
    return shell_json("return document.activeElement?.classList.contains('paleta-campo') ?? false;") == true;
  }));
  xdotool_async({"type", "zz"});
  ASSERT_TRUE(wait_until([&] { return palette_text() == "zz"; })) << palette_text();
  // Escape closes it and the page has the keyboard again.
  keys({"Escape"});
  ASSERT_TRUE(wait_until(
      [&] { return shell_json("return document.getElementById('zt-palette')?.style.display ?? null;") == "none"; }));
  xdotool_async({"type", "c"});
  ASSERT_TRUE(wait_until([&] { return field() == "abc"; })) << field();

  // A second, different shortcut marks the end of what the first could
  // bring: the bus delivers in order, so nothing of Ctrl+K comes after it.
  keys({"alt+Right"});
  ASSERT_TRUE(wait_until([&] { return heard().size() >= 2; }));
  EXPECT_EQ(heard(), (json{"palette", "forward"}));
  EXPECT_EQ(page_json(label, "return window.keys;"), (json{"a", "b", "c"})) << "the page saw a shortcut";
  for (const auto& k : shell_json("return window.__shellKeys;")) {
    EXPECT_NE(k, "ctrl+k") << "the shell's document saw the shortcut too";
  }
}

TEST_F(Shortcuts, ClosedPanelComesBackWithItsCrop) {
  PageServer server;
  server.set_page("/field", "text/html", kFieldPage);
  start_app();
  const std::string id = make_panel(server.url("/field"), 40, 80);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(wait_until([&] { return !label_of(id).empty(); }));
  // A crop of the page, as a completed selection leaves the record.
  ASSERT_TRUE(shell(R"js(
    const { buscarPantalla } = await import('/modules/state.js');
    const { guardarEstado } = await import('/modules/storage.js');
    const { solicitar } = await import('/modules/webviews.js');
    const d = buscarPantalla()js" +
                    json(id).dump() + R"js();
    Object.assign(d, { modo: 'recortar', crop: { absX: 10, absY: 20, absW: 300, absH: 120, origWebviewW: 400, origWebviewH: 300 },
                       freezeSize: true, origW: 400, origH: 300, interactuar: false, zoom: 0.8 });
    guardarEstado();
    solicitar(d.id);
    return true;
  )js")
                  .ok());
  const std::string stored =
      "return JSON.parse(localStorage.getItem('miniPantallasState')).find((p) => p.id === " + json(id).dump() +
      ") ?? null;";
  const json before = shell_json(stored);
  ASSERT_TRUE(before.is_object());
  // Where the cropped page lies: moved and scaled so that the crop fills the panel.
  Rect placed;
  ASSERT_TRUE(wait_until([&] {
    Rect r = layer().webview_rect(label_of(id)).value_or(Rect{});
    bool settled = r.width > 0 && r == placed;
    placed = r;
    return settled && !(r == content(id));
  })) << "the crop never laid the view out";

  // The pointer rests over the board's empty part so the keys reach the window.
  auto [ox, oy] = window_origin();
  click_screen(ox + 700, oy + 500);
  ASSERT_TRUE(wait_until([&] { return shell_json("return document.hasFocus();") == true; }));
  keys({"ctrl+w"});
  ASSERT_TRUE(wait_until([&] { return shell_json(stored).is_null() && label_of(id).empty(); }));
  keys({"ctrl+shift+t"});
  ASSERT_TRUE(wait_until([&] { return shell_json(stored).is_object() && !label_of(id).empty(); }));
  const json after = shell_json(stored);
  for (const char* k : {"url", "x", "y", "width", "height", "zoom", "crop", "modo", "tabs"}) {
    EXPECT_EQ(after[k], before[k]) << k;
  }
  const std::string label = label_of(id);
  EXPECT_TRUE(wait_until([&] { return layer().webview_rect(label) == placed; })) << "the crop is not laid out again";
}

}  // namespace
}  // namespace zt::testing
