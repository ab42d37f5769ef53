// Which key presses are the window's shortcuts, and which reach the page.
#include "core/shortcuts.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zt {
namespace {

// One bit per modifier, so a row can join several with |. These values belong to this test alone;
// press() turns them into the separate flags of KeyPress.
enum Mods : unsigned { kNone = 0, kCtrl = 1, kShift = 2, kAlt = 4, kSuper = 8 };

KeyPress press(std::uint32_t keyval, unsigned mods) {
  return {keyval, (mods & kCtrl) != 0, (mods & kShift) != 0, (mods & kAlt) != 0, (mods & kSuper) != 0};
}

TEST(Shortcuts, EachCombinationOfTheTableHasItsName) {
  struct Row {
    std::uint32_t keyval;
    unsigned mods;
    const char* name;
  };
  // The key value already carries the effect of Shift and Caps Lock, so 'T' alone doesn't tell
  // them apart: with Ctrl only it is new-panel, with Ctrl and Shift it is reopen-closed. The
  // modifier flags decide.
  const Row rows[] = {
      {'t', kCtrl, "new-panel"},
      {'T', kCtrl, "new-panel"},  // Caps Lock on
      {'T', kCtrl | kShift, "reopen-closed"},
      {'l', kCtrl, "focus-address"},
      {'w', kCtrl, "close-tab"},
      {'r', kCtrl, "reload"},
      {0xffc2, kNone, "reload"},  // F5
      {'k', kCtrl, "palette"},
      {0xff09, kCtrl, "next-panel"},
      {0xff09, kCtrl | kShift, "previous-panel"},
      {0xfe20, kCtrl | kShift, "previous-panel"},  // ISO_Left_Tab: what Shift+Tab sends
      {'1', kCtrl, "panel-1"},
      {'9', kCtrl, "panel-9"},
      {0xffb5, kCtrl, "panel-5"},  // keypad 5
      {'=', kCtrl, "zoom-in"},
      {'+', kCtrl | kShift, "zoom-in"},  // Ctrl++ is Ctrl+Shift+= on a US layout
      {0xffab, kCtrl, "zoom-in"},        // keypad +
      {'-', kCtrl, "zoom-out"},
      {0xffad, kCtrl, "zoom-out"},
      {'0', kCtrl, "zoom-reset"},
      {0xff51, kAlt, "back"},
      {0xff53, kAlt, "forward"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    auto name = shortcut_for(press(r.keyval, r.mods));
    // Stops before the dereference below, and with it the whole table: rows after the first
    // missing name aren't run.
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, r.name);
  }
}

TEST(Shortcuts, KeysThatBelongToThePagePassUntouched) {
  struct Row {
    std::uint32_t keyval;
    unsigned mods;
    const char* why;
  };
  // Many rows are a near miss of the table above: Ctrl+T is a shortcut, but plain t, Ctrl+Alt+T
  // and Ctrl+Super+T are not, and 0xff51 counts with Alt alone but not with Alt and Shift. The
  // extra modifier must rule the shortcut out, not be ignored.
  const Row rows[] = {
      {'t', kNone, "typing a letter"},
      {'T', kShift, "typing a capital"},
      {'l', kShift, "Shift alone is typing"},
      {0xff09, kNone, "Tab moves focus inside the page"},
      {0xfe20, kShift, "Shift+Tab too"},
      {'c', kCtrl, "copy"},
      {'v', kCtrl, "paste"},
      {'z', kCtrl, "undo in a text field"},
      {'a', kCtrl, "select all"},
      {'w', kCtrl | kShift, "only Ctrl+Shift+T of the Shift forms is taken"},
      {'t', kCtrl | kAlt, "AltGr combinations type characters"},
      {'t', kCtrl | kSuper, "Super belongs to the desktop"},
      {0xff51, kNone, "arrows move the caret"},
      {0xff51, kCtrl, "Ctrl+Left moves by word"},
      {0xff51, kAlt | kShift, "Alt+Shift+Left is not back"},
      {'1', kCtrl | kShift, "Ctrl+Shift+1 is not a panel"},
      {'1', kAlt, "Alt+1"},
      {0xffc2, kCtrl, "Ctrl+F5"},
      {0xffc2, kShift, "Shift+F5"},
      {0xffbe, kNone, "F1"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_FALSE(shortcut_for(press(r.keyval, r.mods)).has_value());
  }
}

TEST(Shortcuts, PayloadNamesTheShortcut) {
  // Parsed first, so only the one key and its value count, not the spacing.
  EXPECT_EQ(nlohmann::json::parse(shortcut_payload("close-tab")), (nlohmann::json{{"name", "close-tab"}}));
  EXPECT_EQ(kShortcutEvent, "shortcut");
}

}  // namespace
}  // namespace zt
