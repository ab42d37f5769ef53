#include "platform/gtk/shortcut_keys.h"

#include <string>

#include "core/output.h"
#include "core/shortcuts.h"
#include "platform/gtk/callback_data.h"

namespace zt::gtk {
namespace {

KeyPress key_press(guint keyval, GdkModifierType state) {
  return {keyval, (state & GDK_CONTROL_MASK) != 0, (state & GDK_SHIFT_MASK) != 0, (state & GDK_MOD1_MASK) != 0,
          (state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_MOD4_MASK)) != 0};
}

std::optional<std::string_view> shortcut_of(const GdkEventKey* event) {
  const auto state = static_cast<GdkModifierType>(event->state);
  if (auto name = shortcut_for(key_press(event->keyval, state))) return name;
  // On a second keyboard layout (Cyrillic, Greek …) Ctrl+T sends that
  // layout's letter; the key in the first layout decides, as in other
  // programs' shortcuts.
  if (event->group == 0) return std::nullopt;
  guint first = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  if (!gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, state, 0, &first, nullptr, nullptr,
                                           nullptr)) {
    return std::nullopt;
  }
  return shortcut_for(key_press(first, state));
}

}  // namespace

void watch_shortcut_keys(GtkWidget* window, std::shared_ptr<EventBus> bus) {
  // Connected before the window's own handler, which hands the press to the
  // focused widget: a shortcut never reaches the view.
  g_signal_connect_data(
      window, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
        auto name = shortcut_of(event);
        if (!name) return FALSE;
        auto sent = peek<std::shared_ptr<EventBus>>(data)->emit(std::string(kShortcutEvent), shortcut_payload(*name));
        if (!sent) write_line("shortcut not reported: " + sent.error());
        return TRUE;
      }),
      box(std::move(bus)), release_closure<std::shared_ptr<EventBus>>, GConnectFlags(0));
}

}  // namespace zt::gtk
