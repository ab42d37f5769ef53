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

  // The user clicks into the page's field.
  const Rect box = content(id);
  ASSERT_GT(box.width, 0);
  auto [ox, oy] = window_origin();
  click_screen(ox + box.x + box.width / 2, oy + box.y + 20);
  ASSERT_TRUE(wait_until([&] { return page_json(label, "return document.activeElement?.id ?? null;") == "f"; }));

  xdotool_async({"type", "ab"});
  ASSERT_TRUE(wait_until([&] { return page_json(label, "return document.getElementById('f').value;") == "ab"; }))
      << page_json(label, "return document.getElementById('f').value;");

  keys({"ctrl+k"});
  ASSERT_TRUE(wait_until([&] { return heard().size() == 1; }));
  // A second, different shortcut marks the end of what the first could
  // bring: the bus delivers in order, so nothing of Ctrl+K comes after it.
  keys({"alt+Right"});
  ASSERT_TRUE(wait_until([&] { return heard().size() >= 2; }));
  EXPECT_EQ(heard(), (json{"palette", "forward"}));

  json page_keys = page_json(label, "return window.keys;");
  EXPECT_EQ(page_keys, (json{"a", "b"})) << "the page saw a shortcut";
  EXPECT_EQ(page_json(label, "return document.getElementById('f').value;"), "ab");
  for (const auto& k : shell_json("return window.__shellKeys;")) {
    EXPECT_NE(k, "ctrl+k") << "the shell's document saw the shortcut too";
  }
}

}  // namespace
}  // namespace zt::testing
