// The window's keyboard shortcuts: which key presses the host takes for the
// shell before the focused view sees them. Everything else reaches the view
// untouched, so text typed into a page never clashes with a shortcut.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zt {

// One key press: the key's symbol (X11 keysym numbers, which GDK's keyvals
// are) and the modifiers held.
struct KeyPress {
  std::uint32_t keyval = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

// The shortcut's name, or none for a key that belongs to the focused view.
// Names: "new-panel", "focus-address", "close-tab", "reopen-closed",
// "next-panel", "previous-panel", "panel-1" … "panel-9", "reload",
// "zoom-in", "zoom-out", "zoom-reset", "back", "forward", "palette".
std::optional<std::string_view> shortcut_for(const KeyPress& key);

// The bus event that tells the shell of a shortcut, and its payload
// {"name": the shortcut's name}.
inline constexpr std::string_view kShortcutEvent = "shortcut";
std::string shortcut_payload(std::string_view name);

}  // namespace zt
