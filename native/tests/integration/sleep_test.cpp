// Hidden pages sleep when the user chose a setting: a minimised panel's web
// view is closed once the setting has passed, and made again at its place
// when the panel shows, with its page where the user had scrolled it and its
// history; a page playing sound stays awake.
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

// 6000 CSS pixels tall: red down to 2000, green down to 4000, then blue.
constexpr const char* kTallPage =
    "<!doctype html><title>tall</title><body style='margin:0'>"
    "<div style='height:2000px;background:rgb(255,0,0)'></div>"
    "<div style='height:2000px;background:rgb(0,255,0)'></div>"
    "<div style='height:2000px;background:rgb(0,0,255)'></div></body>";

class Sleep : public AppTest {
 public:
  // The page's vertical scroll position, or -1 when it cannot be read.
  int scroll_y(const std::string& label) {
    WebKitWebView* v = view(label);
    if (!v) return -1;
    auto r = eval_js(v, "return Math.round(window.scrollY);", nullptr, 3000);
    return r.ok() ? std::atoi(r.value().c_str()) : -1;
  }
  bool has_class(const std::string& id, const std::string& cls) {
    auto r = shell("return document.getElementById('pantalla-" + id + "').classList.contains('" + cls + "');");
    return r.ok() && r.value() == "true";
  }
};

TEST_F(Sleep, AMinimisedPageSleepsAndWakesAtItsPlaceWhereItWasScrolled) {
  PageServer server;
  server.set_page("/tall", "text/html", kTallPage);
  server.set_page("/first", "text/html", "<!doctype html><title>first</title><body>first</body>");
  start_app();
  // Sleep after 3 s hidden.
  const std::string id = make_panel(server.url("/first"), 40, 80, "localStorage.setItem('zt_dormir_min', '0.05');");
  ASSERT_FALSE(id.empty());

  // The page has a history: it went on from its first page to the tall one.
  std::string label;
  ASSERT_TRUE(wait_until([&] { return !(label = label_of(id)).empty(); }));
  auto title_is = [&](const std::string& l, const std::string& want) {
    WebKitWebView* v = view(l);
    const char* t = v ? webkit_web_view_get_title(v) : nullptr;
    return t && want == t;
  };
  ASSERT_TRUE(wait_until([&] { return title_is(label, "first"); }));
  ASSERT_TRUE(eval_js(view(label), "location.href = " + json(server.url("/tall")).dump() + "; return 1;").ok());
  ASSERT_TRUE(wait_until([&] { return title_is(label, "tall"); }));
  ASSERT_TRUE(wait_until([&] { return layer().webview_rect(label) == content(id); }));
  auto [ox, oy] = window_origin();
  const Rect place = content(id);
  const int cx = ox + place.x + place.width / 2, cy = oy + place.y + place.height / 2;
  ASSERT_TRUE(wait_until([&] { return pixel_near(screen_pixel(cx, cy), kRed); })) << "the page's top shows";

  // The user scrolls down into the green part.
  auto scrolled = eval_js(view(label), "window.scrollTo(0, 2500); return Math.round(window.scrollY);");
  ASSERT_TRUE(scrolled.ok()) << scrolled.error();
  ASSERT_EQ(scrolled.value(), "2500");
  ASSERT_TRUE(wait_until([&] { return pixel_near(screen_pixel(cx, cy), kGreen); }));

  // Minimised past the setting, the web view is really closed and the panel says it sleeps.
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click();").ok());
  ASSERT_TRUE(wait_until([&] { return label_of(id).empty(); }, 30000)) << "the hidden page's view was never closed";
  EXPECT_TRUE(has_class(id, "dormida"));

  // Shown again: a view is back at the panel's content area, with the page
  // scrolled where it was.
  ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click();").ok());
  std::string woken;
  ASSERT_TRUE(wait_until([&] { return !(woken = label_of(id)).empty(); })) << "no view was made again";
  EXPECT_TRUE(wait_until([&] { return layer().webview_rect(woken) == content(id); }));
  EXPECT_EQ(content(id), place);
  EXPECT_TRUE(wait_until([&] { return scroll_y(woken) == 2500; })) << "scrollY " << scroll_y(woken);
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(cx, cy), kGreen); }))
      << "the woken page shows its green part; pixel " << std::hex << screen_pixel(cx, cy);
  EXPECT_FALSE(has_class(id, "dormida"));
  // Its history came back with it.
  WebKitWebView* v = view(woken);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(webkit_web_view_get_uri(v), server.url("/tall").c_str());
  WebKitBackForwardListItem* back = webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(v));
  ASSERT_NE(back, nullptr) << "the woken page has no way back";
  EXPECT_STREQ(webkit_back_forward_list_item_get_uri(back), server.url("/first").c_str());
  // And going back, as the panel's back button does, reaches it.
  auto went = shell("await window.__ZENTILE__.invoke('navegar_historial', {label: " + json(woken).dump() +
                    ", atras: true}); return 1;");
  ASSERT_TRUE(went.ok()) << went.error();
  EXPECT_TRUE(wait_until([&] { return title_is(woken, "first"); })) << "back did not reach the first page";
}

// A page playing sound stays awake past the setting: the host tells the shell
// when a page starts playing. A silent page hidden at the same time sleeps.
TEST_F(Sleep, APagePlayingSoundStaysAwake) {
  PageServer server;
  // Two seconds of a 440 Hz tone, 8 kHz 16-bit mono PCM in a WAV file.
  constexpr int kRate = 8000, kSamples = 2 * kRate;
  std::string wav = "RIFF";
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](std::uint16_t v) {
    wav.push_back(static_cast<char>(v & 0xFF));
    wav.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + kSamples * 2);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  wav += "data";
  put32(kSamples * 2);
  for (int i = 0; i < kSamples; ++i) {
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / kRate))));
  }
  server.set_page("/tone.wav", "audio/wav", wav);
  server.set_page("/radio", "text/html",
                  "<!doctype html><title>radio</title><body><audio id=a src='/tone.wav' loop></audio></body>");
  server.set_page("/quiet", "text/html", "<!doctype html><title>quiet</title><body>quiet</body>");
  start_app();
  const std::string settings = "localStorage.setItem('zt_dormir_min', '0.05');";
  const std::string radio = make_panel(server.url("/radio"), 40, 80, settings);
  const std::string quiet = make_panel(server.url("/quiet"), 500, 80, settings);
  std::string label;
  ASSERT_TRUE(wait_until([&] { return !(label = label_of(radio)).empty() && !label_of(quiet).empty(); }));
  ASSERT_TRUE(wait_until([&] {
    WebKitWebView* v = view(label);
    const char* t = v ? webkit_web_view_get_title(v) : nullptr;
    return t && std::string(t) == "radio";
  }));
  auto played = eval_js(view(label), "await document.getElementById('a').play(); return 1;");
  ASSERT_TRUE(played.ok()) << played.error();
  ASSERT_TRUE(wait_until([&] { return webkit_web_view_is_playing_audio(view(label)); })) << "the page never played";

  for (const auto& id : {radio, quiet}) {
    ASSERT_TRUE(shell("document.querySelector('#pantalla-" + id + " .min-btn').click();").ok());
  }
  ASSERT_TRUE(wait_until([&] { return label_of(quiet).empty(); }, 30000)) << "the silent page never slept";
  // The silent page slept more than a reconciliation ago; the playing one is still there.
  ASSERT_TRUE(wait_until([&] { return has_class(quiet, "dormida"); }));
  EXPECT_EQ(label_of(radio), label);
  EXPECT_FALSE(has_class(radio, "dormida"));
  EXPECT_TRUE(webkit_web_view_is_playing_audio(view(label)));
}

// A state that the engine cannot restore never leaves the view blank: the
// host loads the address instead.
TEST_F(Sleep, AStateThatCannotBeRestoredLoadsTheAddress) {
  PageServer server;
  server.set_page("/tall", "text/html", kTallPage);
  start_app();
  auto r = shell("window.__ZENTILE__.webview.create('wv-bad', " + json(server.url("/tall")).dump() +
                 ", {x: 10, y: 60, width: 200, height: 150, sessionState: btoa('not a session state')}); return 1;");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(wait_until([&] {
    WebKitWebView* v = view("wv-bad");
    const char* title = v ? webkit_web_view_get_title(v) : nullptr;
    return title && std::string(title) == "tall";
  })) << "the address did not load";
  auto [ox, oy] = window_origin();
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 110, oy + 135), kRed); }));
}

}  // namespace
}  // namespace zt::testing
