// Addresses reaching the board from outside, on the real layer: a link
// dropped on the board becomes one panel at the drop point, and the shell's
// blocking messages show as real dialogs above the pages' web views.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "harness.h"
#include "tests/support/child_process.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kBlue = 0x0000FF;

class Links : public AppTest {
 public:
  // English, no auto-arrange, no first-run dialog.
  void prepare_shell() {
    auto r = shell(R"js(
      localStorage.setItem('user_lang', 'en');
      localStorage.setItem('zt_autotile', '0');
      const modal = document.getElementById('langWelcomeModal');
      if (modal) modal.style.display = 'none';
      return true;)js");
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // [[x, y, url], …] of every record on the board.
  json records() {
    auto r = shell(
        "const { state } = await import('/modules/state.js');"
        "return state.pantallas.map((p) => [p.x, p.y, p.url]);");
    return r.ok() ? json::parse(r.value()) : json();
  }
  std::string shell_location() {
    auto r = shell("return location.href;");
    return r.ok() ? r.value() : "error: " + r.error();
  }
};

TEST_F(Links, ADroppedHttpsLinkMakesOnePanelAtTheDropPointAndTheShellStays) {
  start_app();
  prepare_shell();
  const std::string location = shell_location();
  ASSERT_EQ(records().size(), 0u);

  // A list with a comment line before the address, as file managers and
  // browsers send it.
  DragSource source("# dropped from a test\r\nhttps://127.0.0.1:9/dropped\r\nhttps://127.0.0.1:9/second\r\n");
  ASSERT_TRUE(source.ready());
  auto [ox, oy] = window_origin();
  const int dx = 120, dy = 140;  // room for a 400 x 300 panel there
  source.drag_to(ox + dx, oy + dy);
  json made;
  ASSERT_TRUE(wait_until(
      [&] {
        made = records();
        return made.is_array() && !made.empty();
      },
      10000))
      << "no panel was made for the dropped link";

  pump_for(500);
  made = records();
  ASSERT_EQ(made.size(), 1u) << made.dump();
  EXPECT_EQ(made[0][2], "https://127.0.0.1:9/dropped") << "the first address line of the list";
  EXPECT_NEAR(made[0][0].get<double>(), dx, 1.0) << made.dump();
  EXPECT_NEAR(made[0][1].get<double>(), dy, 1.0) << made.dump();
  EXPECT_EQ(shell_location(), location) << "the shell document never navigates to a dropped link";
}

// The shell's message dialog, while it is open.
GtkWidget* open_message_dialog() {
  GList* tops = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* l = tops; l; l = l->next) {
    if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data))) found = GTK_WIDGET(l->data);
  }
  g_list_free(tops);
  return found;
}

std::string dialog_text(GtkWidget* dialog) {
  gchar* text = nullptr;
  g_object_get(dialog, "text", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Screen centre of a dialog's button.
std::pair<int, int> button_centre(GtkWidget* dialog, int response) {
  GtkWidget* b = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
  if (!b) return {-1, -1};
  int wx = 0, wy = 0, x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(dialog), &wx, &wy);
  gtk_widget_translate_coordinates(b, dialog, gtk_widget_get_allocated_width(b) / 2,
                                   gtk_widget_get_allocated_height(b) / 2, &x, &y);
  return {wx + x, wy + y};
}

TEST_F(Links, TheShellsMessagesShowAboveThePagesAndAnsweringThemFreesTheShell) {
  PageServer server;
  server.set_page("/blue", "text/html", "<body style='margin:0;background:rgb(0,0,255)'></body>");
  start_app();
  prepare_shell();
  // A page in the middle of the window, where a dialog centred on it appears.
  auto made = shell(
      "const { crearPantalla } = await import('/modules/pantallas.js');"
      "return crearPantalla(" +
      json(server.url("/blue")).dump() + ", 440, 250).id;");
  ASSERT_TRUE(made.ok()) << made.error();
  const std::string id = json::parse(made.value()).get<std::string>();
  std::string label;
  ASSERT_TRUE(wait_until([&] {
    for (const auto& l : layer().webview_labels()) {
      if (l.starts_with("wv-" + id)) label = l;
    }
    return !label.empty();
  }));
  auto [ox, oy] = window_origin();
  Rect page;
  ASSERT_TRUE(wait_until([&] {
    auto r = layer().webview_rect(label);
    if (!r || r->width < 300) return false;
    page = *r;
    return pixel_near(screen_pixel(ox + page.x + page.width / 2, oy + page.y + page.height / 2), kBlue);
  })) << "the page shows in the middle of the window";

  // An address that cannot be one: the invalid-link message, in a dialog.
  ASSERT_TRUE(shell("setTimeout(() => import('/modules/links.js').then((m) => "
                    "{ window.__abierto = m.manejarAperturaURL('https://exa mple.com'); }), 300); return true;")
                  .ok());
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] { return (dialog = open_message_dialog()) != nullptr; }, 10000))
      << "no dialog over the window";
  EXPECT_EQ(dialog_text(dialog), "Please enter a valid link");

  // Where the dialog lies over the page, the screen shows the dialog.
  int dx = 0, dy = 0;
  gdk_window_get_origin(gtk_widget_get_window(dialog), &dx, &dy);
  const int dw = gtk_widget_get_allocated_width(dialog), dh = gtk_widget_get_allocated_height(dialog);
  const int left = std::max(dx, ox + page.x), right = std::min(dx + dw, ox + page.x + page.width);
  const int top = std::max(dy, oy + page.y), bottom = std::min(dy + dh, oy + page.y + page.height);
  ASSERT_TRUE(left + 20 < right && top + 20 < bottom)
      << "the dialog (" << dx << "," << dy << " " << dw << "x" << dh << ") does not lie over the page";
  // A point of the dialog away from its text and buttons: its background.
  const int px = left + 6, py = top + 6;
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(px, py), kBlue, 40); }, 5000))
      << "the page still shows where the dialog is";
  // …and around it the page is still there.
  auto inside_dialog = [&](int x, int y) { return x >= dx && x < dx + dw && y >= dy && y < dy + dh; };
  int qx = -1, qy = -1;
  for (auto [x, y] :
       {std::pair{page.x + 10, page.y + 10}, std::pair{page.x + page.width - 10, page.y + page.height - 10}}) {
    if (!inside_dialog(ox + x, oy + y)) qx = ox + x, qy = oy + y;
  }
  ASSERT_GE(qx, 0) << "the dialog covers the whole page";
  EXPECT_TRUE(pixel_near(screen_pixel(qx, qy), kBlue)) << "the page around the dialog";

  // A real click on its button answers it; the shell runs again and made nothing.
  auto [bx, by] = button_centre(dialog, GTK_RESPONSE_OK);
  ASSERT_GE(bx, 0);
  click_screen(bx, by);
  ASSERT_TRUE(wait_until([&] { return open_message_dialog() == nullptr; }, 5000)) << "the dialog stayed";
  auto back = shell("return [window.__abierto, (await import('/modules/state.js')).state.pantallas.length];", 5000);
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(back.value(), "[null,1]") << "nothing was created for the invalid text";
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(px, py), kBlue); }, 5000)) << "the page shows again";

  // A question gets the user's answer: Cancel is "no".
  auto asked = shell("setTimeout(() => { window.__respuesta = confirm('Replace it?'); }, 300); return true;");
  ASSERT_TRUE(asked.ok()) << asked.error();
  ASSERT_TRUE(wait_until([&] { return (dialog = open_message_dialog()) != nullptr; }, 10000));
  EXPECT_EQ(dialog_text(dialog), "Replace it?");
  auto [cx, cy] = button_centre(dialog, GTK_RESPONSE_CANCEL);
  ASSERT_GE(cx, 0);
  click_screen(cx, cy);
  ASSERT_TRUE(wait_until([&] { return open_message_dialog() == nullptr; }, 5000));
  auto answer = shell("return window.__respuesta;", 5000);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), "false");
}

// The companion extension in Debian's chromium, posting to this run's bridge:
// the browser's web page shows in "My Tabs", and a real click on it opens a
// panel for it.
TEST_F(Links, TheExtensionsTabsShowInMyTabsAndAClickOpensOne) {
  namespace fs = std::filesystem;
  gchar* chromium = g_find_program_in_path("chromium");
  ASSERT_NE(chromium, nullptr) << "chromium is not installed (scripts/install-deps installs it)";
  g_free(chromium);
  PageServer server;
  server.set_page("/tab-one", "text/html", "<!doctype html><title>Tab one</title><p>one");
  start_app();
  prepare_shell();
  const std::uint16_t port = m_services->bridge_port();
  ASSERT_NE(port, 0);

  // A copy of the extension that posts to this run's bridge, and a fresh profile.
  const fs::path dir = fs::path(profile_dir()) / "ext";
  fs::copy(fs::path(ZT_SOURCE_DIR) / "extension", dir, fs::copy_options::recursive);
  fs::remove_all(dir / "tests");
  std::ofstream(dir / "destino.js") << "export const DESTINO = 'http://127.0.0.1:" << port << "/tabs';\n";
  const std::string browser_profile = profile_dir() + "/chromium";
  std::vector<std::string> args = {"chromium",
                                   "--headless=new",
                                   "--no-sandbox",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-sync",
                                   "--disable-component-update",
                                   "--user-data-dir=" + browser_profile,
                                   "--disable-extensions-except=" + dir.string(),
                                   "--load-extension=" + dir.string(),
                                   server.url("/tab-one")};
  // Stopped when the test ends.
  support::ChildProcess browser(args, /*quiet=*/true);
  ASSERT_TRUE(browser.started()) << browser.error();

  // The dropdown, opened with the real pointer, fills once the tabs arrive.
  auto centre = [&](const std::string& selector) -> std::pair<int, int> {
    auto r = shell("const e = document.querySelector(" + json(selector).dump() +
                   "); if (!e) return null; const b = e.getBoundingClientRect();"
                   "return [Math.round(b.left + b.width / 2), Math.round(b.top + b.height / 2)];");
    if (!r.ok() || r.value() == "null") return {-1, -1};
    json v = json::parse(r.value());
    auto [ox, oy] = window_origin();
    return {ox + v[0].get<int>(), oy + v[1].get<int>()};
  };
  auto [bx, by] = centre("#openTabsBtn");
  ASSERT_GE(bx, 0);
  click_screen(bx, by);
  ASSERT_TRUE(wait_until(
      [&] {
        auto r =
            shell("return [...document.querySelectorAll('#tabsList .tab-title')].map((e) => e.textContent);", 2000);
        return r.ok() && r.value() == "[\"Tab one\"]";
      },
      30000))
      << "the browser's tab never showed in My Tabs";

  auto [ix, iy] = centre("#tabsList .tab-item");
  ASSERT_GE(ix, 0);
  click_screen(ix, iy);
  json made;
  ASSERT_TRUE(wait_until(
      [&] {
        made = records();
        return made.is_array() && made.size() == 1;
      },
      10000))
      << made.dump();
  EXPECT_EQ(made[0][2], server.url("/tab-one"));
  auto closed = shell("return document.getElementById('tabsDropdown').classList.contains('hidden');");
  ASSERT_TRUE(closed.ok());
  EXPECT_EQ(closed.value(), "true");
}

}  // namespace
}  // namespace zt::testing
