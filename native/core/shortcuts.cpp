#include "core/shortcuts.h"

#include <array>
#include <nlohmann/json.hpp>

namespace zt {
namespace {

// Keysyms (X11 keysymdef.h; GDK_KEY_* has the same values).
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kIsoLeftTab = 0xfe20;  // Tab with Shift on most layouts
constexpr std::uint32_t kKpTab = 0xff89;
constexpr std::uint32_t kLeft = 0xff51;
constexpr std::uint32_t kRight = 0xff53;
constexpr std::uint32_t kKpLeft = 0xff96;
constexpr std::uint32_t kKpRight = 0xff98;
constexpr std::uint32_t kF5 = 0xffc2;
constexpr std::uint32_t kKpAdd = 0xffab;
constexpr std::uint32_t kKpSubtract = 0xffad;
constexpr std::uint32_t kKp0 = 0xffb0;
constexpr std::uint32_t kKp1 = 0xffb1;
constexpr std::uint32_t kKp9 = 0xffb9;

constexpr std::array<std::string_view, 9> kPanels = {"panel-1", "panel-2", "panel-3", "panel-4", "panel-5",
                                                     "panel-6", "panel-7", "panel-8", "panel-9"};

// Letters compare without case: Caps Lock and Shift change the keysym.
std::uint32_t lower(std::uint32_t k) { return k >= 'A' && k <= 'Z' ? k - 'A' + 'a' : k; }

std::optional<std::string_view> with_ctrl(std::uint32_t k, bool shift) {
  if (k == kTab || k == kKpTab || k == kIsoLeftTab) {
    return shift || k == kIsoLeftTab ? "previous-panel" : "next-panel";
  }
  // Ctrl++ is Shift+= on many layouts, so Shift does not matter for zoom in.
  if (k == '=' || k == '+' || k == kKpAdd) return "zoom-in";
  if (shift) return k == 't' ? std::optional<std::string_view>("reopen-closed") : std::nullopt;
  switch (k) {
    case 't': return "new-panel";
    case 'l': return "focus-address";
    case 'w': return "close-tab";
    case 'r': return "reload";
    case 'k': return "palette";
    case '-':
    case kKpSubtract: return "zoom-out";
    case '0':
    case kKp0: return "zoom-reset";
    default: break;
  }
  if (k >= '1' && k <= '9') return kPanels[k - '1'];
  if (k >= kKp1 && k <= kKp9) return kPanels[k - kKp1];
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> shortcut_for(const KeyPress& key) {
  // The desktop keeps Super combinations for itself.
  if (key.super) return std::nullopt;
  const std::uint32_t k = lower(key.keyval);
  if (key.ctrl && !key.alt) return with_ctrl(k, key.shift);
  if (key.alt && !key.ctrl && !key.shift) {
    if (k == kLeft || k == kKpLeft) return "back";
    if (k == kRight || k == kKpRight) return "forward";
    return std::nullopt;
  }
  if (!key.ctrl && !key.alt && !key.shift && k == kF5) return "reload";
  return std::nullopt;
}

std::string shortcut_payload(std::string_view name) { return nlohmann::json{{"name", name}}.dump(); }

}  // namespace zt
