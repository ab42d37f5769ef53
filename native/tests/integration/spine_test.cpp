// The application's spine on the real layer: embedded shell, schemes, child
// web views, commands on real views, the profile across restarts.
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "core/version.h"
#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

// Parses the JSON text a shell script returned. On failure it records a non-fatal failure and
// gives a null json, so the caller must check the type before it reads members.
json shell_json(AppTest& t, Result<std::string> r) {
  (void)t;
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (!r.ok()) return json();
  return json::parse(r.value());
}

// Adds nothing to the fixture; it names the suite. The reopened unnamed namespaces below are the
// same namespace in this translation unit, so their tests can use it too.
class Spine : public AppTest {};

TEST_F(Spine, ShellIsServedWithItsPolicyAndAFreshNonceOnEveryLoad) {
  start_app();
  // Fetches the document twice to compare two responses, then appends an inline script that has no
  // nonce. An allowed inline script runs during appendChild, so the flag can be read right away
  // without a wait.
  auto r = shell(R"js(
    const a = await fetch('index.html'), b = await fetch('index.html');
    const ta = await a.text(), tb = await b.text();
    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true';
    document.head.appendChild(inline);
    const nonceOf = (t) => (/<script[^>]*nonce="([^"]+)"/.exec(t) || [])[1] || '';
    return {
      // The engine hides a nonce once the policy has used it, leaving the attribute empty.
      docHasNonce: /<script nonce=/.test(document.documentElement.outerHTML),
      na: nonceOf(ta), nb: nonceOf(tb),
      csp: a.headers.get('content-security-policy') || '',
      type: a.headers.get('content-type') || '',
      inlineRan: !!window.__inlineRan,
      origin: location.origin, title: document.title,
    };
  )js");
  json v = shell_json(*this, r);
  // Stops here on the null json of a failed script; the string conversions below would throw on
  // missing members.
  ASSERT_TRUE(v.is_object());
  EXPECT_EQ(v["origin"], "zentile://app");
  EXPECT_EQ(v["docHasNonce"], true) << "the loaded document's scripts carry a nonce";
  // nonceOf gives '' when nothing matches. Without this check, a first response with no nonce and
  // a second one with a nonce would still pass the inequality below.
  EXPECT_NE(v["na"], "");
  EXPECT_NE(v["na"], v["nb"]) << "every load gets its own nonce";
  std::string csp = v["csp"];
  // The header and the nonce both come from the first response, so this ties the policy to the
  // body it was sent with; the second response's nonce would not match.
  EXPECT_NE(csp.find("script-src 'self' 'nonce-" + v["na"].get<std::string>() + "'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos);
  EXPECT_TRUE(std::string(v["type"]).starts_with("text/html"));
  EXPECT_FALSE(v["inlineRan"]) << "an inline script without the nonce must be refused";
}

// A page in a child view asks for a zt-popup address through an image, and the answer is read
// natively from WebKit's resource signals rather than from the page's script.
TEST_F(Spine, PopupSchemeAnswers204WithAnEmptyBody) {
  start_app();
  PageServer server;
  server.set_page("/p", "text/html", "<body><img src='zt-popup://anything/at/all?x=1'></body>");
  ASSERT_TRUE(layer().create_webview({"wv-popup", server.url("/p"), 0, 40, 200, 100, false, {}, {}}).ok());
  // The starting values differ from the expected 204 and 0, so a handler that never ran cannot
  // look like a correct answer.
  struct Seen {
    int status = -1;
    bool finished = false;
    gsize bytes = 999;
  } seen;
  // Connected before the wait below, because the signal comes once per resource and a request that
  // started earlier would go unseen.
  g_signal_connect(view("wv-popup"), "resource-load-started",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest* req, gpointer data) {
                     // The signal also fires for the page itself, so other addresses are passed
                     // over.
                     if (!g_str_has_prefix(webkit_uri_request_get_uri(req), "zt-popup:")) return;
                     // The status is read at the end of the load, as a resource has no response
                     // yet when its load starts. The inner handler gets the same Seen pointer as
                     // the outer one.
                     g_signal_connect(resource, "finished", G_CALLBACK(+[](WebKitWebResource* res, gpointer d) {
                                        auto* s = static_cast<Seen*>(d);
                                        WebKitURIResponse* response = webkit_web_resource_get_response(res);
                                        s->status = static_cast<int>(webkit_uri_response_get_status_code(response));
                                        s->bytes = webkit_uri_response_get_content_length(response);
                                        s->finished = true;
                                      }),
                                      data);
                   }),
                   &seen);
  ASSERT_TRUE(wait_until([&] { return seen.finished; })) << "the zt-popup request never finished";
  EXPECT_EQ(seen.status, 204);
  EXPECT_EQ(seen.bytes, 0u);
}

// Follows one view through create, move, hide, show and close, and compares three accounts of it:
// the rectangle the layer reports, the GTK allocation and the pixels on the screen.
TEST_F(Spine, ChildViewAppearsAtItsRectangleAndFollowsMoves) {
  start_app();
  // create hands back a handle at once and the outcome comes later as an event, so the promise
  // settles on whichever of the two arrives first.
  auto created = shell(R"js(
    const h = window.__ZENTILE__.webview.create('wv-red__a',
        'data:text/html,<body style="margin:0;background:rgb(255,0,0)"></body>', {x: 100, y: 120, width: 200, height: 150});
    return await new Promise((resolve) => { h.once('created', () => resolve('created')); h.once('error', (e) => resolve('error ' + e)); });
  )js");
  ASSERT_TRUE(created.ok()) << created.error();
  // Script results arrive as JSON text, so a string keeps its quotes.
  EXPECT_EQ(created.value(), "\"created\"");
  EXPECT_EQ(layer().webview_rect("wv-red__a"), (Rect{100, 120, 200, 150}));

  // Where the view's widget really is inside the window, and its size.
  auto allocation = [&] {
    GtkWidget* w = GTK_WIDGET(view("wv-red__a"));
    // GTK stores nothing here when the widget is not realized, and the -1 values then keep the
    // result from matching an expected rectangle.
    int x = -1, y = -1;
    gtk_widget_translate_coordinates(w, gtk_widget_get_toplevel(w), 0, 0, &x, &y);
    return Rect{x, y, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w)};
  };
  // GTK assigns positions and sizes in a later layout pass, so the allocation is polled while the
  // layer's own rectangle above is read directly.
  ASSERT_TRUE(wait_until([&] { return allocation() == Rect{100, 120, 200, 150}; })) << allocation().x;
  auto [ox, oy] = window_origin();
  const std::uint32_t kRed = 0xFF0000;
  // Window point (150, 190) lies 50 pixels right of and 70 below the view's corner. It is polled
  // because painting follows layout; the edge checks below can then sample once.
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 150, oy + 190), kRed); }))
      << std::hex << screen_pixel(ox + 150, oy + 190);
  // The last pixel inside is 100 + 200 - 1 = 299 across and 120 + 150 - 1 = 269 down. Column 300
  // and row 119, checked next, are the first ones outside.
  EXPECT_TRUE(pixel_near(screen_pixel(ox + 299, oy + 269), kRed)) << "bottom-right pixel of the view";
  EXPECT_FALSE(pixel_near(screen_pixel(ox + 300, oy + 190), kRed)) << "right of the view is the shell";
  EXPECT_FALSE(pixel_near(screen_pixel(ox + 150, oy + 119), kRed)) << "above the view is the shell";

  // The handle of the first script was local to it, so the view is looked up again by its label.
  auto moved = shell(R"js(
    const h = await window.__ZENTILE__.webview.getByLabel('wv-red__a');
    await h.setPosition(400, 300);
    await h.setSize(120, 80);
    return h.label;
  )js");
  ASSERT_TRUE(moved.ok()) << moved.error();
  ASSERT_TRUE(wait_until([&] { return allocation() == Rect{400, 300, 120, 80}; }));
  // (460, 340) is the centre of the new rectangle: 400 + 120 / 2 and 300 + 80 / 2. The old sample
  // point (150, 190) lies outside it.
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 460, oy + 340), kRed); }));
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(ox + 150, oy + 190), kRed); }))
      << "the old place shows the shell again";

  // Hide keeps the page, show brings it back; close destroys it.
  ASSERT_TRUE(shell("const h = await window.__ZENTILE__.webview.getByLabel('wv-red__a'); await h.hide();").ok());
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(ox + 460, oy + 340), kRed); }));
  ASSERT_TRUE(shell("const h = await window.__ZENTILE__.webview.getByLabel('wv-red__a'); await h.show();").ok());
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 460, oy + 340), kRed); }));
  auto closed = shell(R"js(
    const h = await window.__ZENTILE__.webview.getByLabel('wv-red__a');
    const before = await window.__ZENTILE__.webview.labels();
    await h.close();
    return [await window.__ZENTILE__.webview.getByLabel('wv-red__a'), (await window.__ZENTILE__.webview.getByLabel('main')).label,
            before, await window.__ZENTILE__.webview.labels()];
  )js");
  ASSERT_TRUE(closed.ok()) << closed.error();
  // In order: the closed view is no longer found, the shell's view still is, and the labels before
  // and after. "main" can be looked up but is in neither list.
  EXPECT_EQ(closed.value(), "[null,\"main\",[\"wv-red__a\"],[]]");
  EXPECT_TRUE(wait_until([&] { return !pixel_near(screen_pixel(ox + 460, oy + 340), kRed); }));
}

TEST_F(Spine, CreationErrorsArriveAsErrorNotifications) {
  start_app();
  // Each outcome is awaited before the next create, so the first `wv-dup` surely exists when the
  // second one asks for the same label. The third label is refused for its form.
  auto r = shell(R"js(
    const z = window.__ZENTILE__.webview;
    const outcome = (h) => new Promise((resolve) => { h.once('created', () => resolve('created')); h.once('error', (e) => resolve('error: ' + e)); });
    const first = await outcome(z.create('wv-dup', 'about:blank', {x: 0, y: 0, width: 10, height: 10}));
    const second = await outcome(z.create('wv-dup', 'about:blank', {x: 0, y: 0, width: 10, height: 10}));
    const bad = await outcome(z.create('bad label', 'about:blank', {x: 0, y: 0, width: 10, height: 10}));
    return [first, second, bad];
  )js");
  ASSERT_TRUE(r.ok()) << r.error();
  json v = json::parse(r.value());
  EXPECT_EQ(v[0], "created");
  EXPECT_EQ(v[1], "error: a web view with label `wv-dup` already exists");
  EXPECT_TRUE(std::string(v[2]).starts_with("error: invalid web view label")) << v[2];
}

TEST_F(Spine, ANewViewShowsAboveEarlierOnesTakesInputAndKeepsItsZoomAcrossPages) {
  start_app();
  // The views are made one after the other, which fixes their order. They cover columns 100 to 299
  // and 200 to 399, so they share columns 200 to 299.
  auto made = shell(R"js(
    const z = window.__ZENTILE__;
    const make = (label, colour, x) => new Promise((resolve) => {
      const h = z.webview.create(label, `data:text/html,<body style="margin:0;background:${colour}"></body>`,
                                 {x, y: 120, width: 200, height: 150});
      h.once('created', () => resolve('created'));
      h.once('error', (e) => resolve('error ' + e));
    });
    const out = [await make('wv-under__a', 'rgb(255,0,0)', 100), await make('wv-over__a', 'rgb(0,0,255)', 200)];
    await z.invoke('set_webview_zoom', {label: 'wv-under__a', factor: 0.5});
    return out;
  )js");
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_EQ(made.value(), R"(["created","created"])");
  auto [ox, oy] = window_origin();
  // Where they overlap, the later view is seen; nothing was shown or raised.
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 250, oy + 190), 0x0000FF); }))
      << std::hex << screen_pixel(ox + 250, oy + 190);
  // Column 150 belongs to the earlier view alone, which shows that it is still drawn and merely
  // covered at column 250.
  EXPECT_TRUE(wait_until([&] { return pixel_near(screen_pixel(ox + 150, oy + 190), 0xFF0000); }))
      << std::hex << screen_pixel(ox + 150, oy + 190);
  // Asks GTK whether the widget may take the keyboard focus; no key or click is sent.
  EXPECT_TRUE(gtk_widget_get_can_focus(GTK_WIDGET(view("wv-under__a")))) << "a new view takes input";

  // The zoom stays with the view when it loads other pages.
  WebKitWebView* under = view("wv-under__a");
  // Two loads with different titles: the wait for one page cannot be met by the title of the page
  // before it, and the zoom must outlast more than one navigation.
  for (const char* title : {"second", "third"}) {
    webkit_web_view_load_uri(under, (std::string("data:text/html,<title>") + title + "</title>").c_str());
    ASSERT_TRUE(wait_until([&] {
      const char* t = webkit_web_view_get_title(under);
      return t && std::string(t) == title;
    })) << title;
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(under), 0.5);
    // The level above is the setting; the page's own width shows that it takes effect. A view 200
    // pixels wide at zoom 0.5 lays out 200 / 0.5 = 400 CSS pixels.
    auto width = eval_js(under, "return window.innerWidth;");
    ASSERT_TRUE(width.ok()) << width.error();
    EXPECT_EQ(width.value(), "400") << "the page of " << title << " is laid out at half size";
  }
}

TEST_F(Spine, CommandsActOnTheShellAndOnChildViews) {
  start_app();
  ASSERT_TRUE(
      layer()
          .create_webview({"wv-cmd__a", "data:text/html,<title>first</title><p>x</p>", 10, 50, 300, 200, false, {}, {}})
          .ok());
  // Waits for the page's own title before the shell starts to listen for title changes, so that
  // "first" does not end up among the titles collected below.
  ASSERT_TRUE(wait_until([&] {
    const char* t = webkit_web_view_get_title(view("wv-cmd__a"));
    return t && std::string(t) == "first";
  }));
  // Refusals are turned into values: each command gives 'ok' or its error text, so one script can
  // report them all. The 300 ms pause before un() leaves time for a second copy of the crop event.
  // The title change arrives on its own time, so it is polled for up to five seconds, after which
  // the script returns whatever it has.
  auto r = shell(R"js(
    const z = window.__ZENTILE__;
    const out = {};
    const titles = [];
    const h = await z.webview.getByLabel('wv-cmd__a');
    h.onTitleChanged((t) => titles.push(t));
    await z.invoke('execute_webview_script', {label: 'main', js: 'window.__ranInShell = 42'});
    await z.invoke('execute_webview_script', {label: 'wv-cmd__a', js: 'document.title = "from-shell"'});
    await z.invoke('set_webview_zoom', {label: 'wv-cmd__a', factor: 1.75});
    await z.invoke('navegar_historial', {label: 'wv-cmd__a', atras: true});
    // The shell's own view is the window's base layer: the host-window
    // commands refuse it with a clear error, the others act on it.
    out.onMain = {};
    for (const [cmd, args] of [
      ['raise_webview', {}],
      ['set_webview_interactive', {interactive: false}],
      ['set_webview_clip', {x: 0, y: 0, w: 10, h: 10, radius: 0, enable: true}],
      ['hook_popup', {}],
      ['set_webview_zoom', {factor: 1}],
      ['navegar_historial', {atras: false}],
    ]) {
      out.onMain[cmd] = await z.invoke(cmd, {label: 'main', ...args}).then(() => 'ok', (e) => e);
    }
    await z.invoke('set_webview_interactive', {label: 'wv-cmd__a', interactive: true});
    out.notFound = await z.invoke('raise_webview', {label: 'wv-nope'}).then(() => 'ok', (e) => e);
    out.badArg = await z.invoke('set_webview_clip', {label: 'wv-cmd__a', x: 10.5, y: 0, w: 1, h: 1, radius: 0, enable: true}).then(() => 'ok', (e) => e);
    out.token = await z.invoke('get_bridge_token');
    out.token2 = await z.invoke('get_bridge_token');
    out.port = await z.invoke('get_bridge_port');
    out.version = await z.version();
    out.update = await z.updater.check();
    const got = [];
    const un = await z.listen('webview-crop-event', (e) => got.push(e));
    const payload = '{"id":"7","x":1.5,"note":"a;b \\"q\\" \u00e9"}';
    await z.invoke('emitcrop', {event: 'webview-crop-event', payload});
    out.badEvent = await z.invoke('emitcrop', {event: 'bad name', payload}).then(() => 'ok', (e) => e);
    await new Promise((r) => setTimeout(r, 300));
    un();
    out.crop = got;
    out.sentPayload = payload;
    out.ranInShell = window.__ranInShell;
    await new Promise((r) => { const t0 = Date.now(); const tick = () => (titles.length || Date.now() - t0 > 5000) ? r() : setTimeout(tick, 20); tick(); });
    out.titles = titles;
    return out;
  )js");
  ASSERT_TRUE(r.ok()) << r.error();
  json v = json::parse(r.value());
  // The script sent to `main` ran in the same document that reads the variable back.
  EXPECT_EQ(v["ranInShell"], 42);
  const std::string kChildOnly =
      "`main` is the shell's own view: clip, raise, input and hooks act on child web views only";
  // The whole object is compared, so a command that starts or stops accepting `main` fails here,
  // as does a change in the wording.
  EXPECT_EQ(v["onMain"], json({{"raise_webview", kChildOnly},
                               {"set_webview_interactive", kChildOnly},
                               {"set_webview_clip", kChildOnly},
                               {"hook_popup", kChildOnly},
                               {"set_webview_zoom", "ok"},
                               {"navegar_historial", "ok"}}));
  EXPECT_EQ(v["notFound"], "Webview wv-nope not found");
  // x was 10.5: a fraction is refused, not rounded, and the message names the argument.
  EXPECT_TRUE(std::string(v["badArg"]).starts_with("invalid args `x` for command `set_webview_clip`")) << v["badArg"];
  EXPECT_EQ(v["token"].get<std::string>().size(), 32u);
  // Asking again gives the same token, not a new one per call.
  EXPECT_EQ(v["token"], v["token2"]);
  // The bridge of this run listens on a free port, and the shell learns that one.
  ASSERT_NE(m_services->bridge_port(), 0);
  EXPECT_EQ(v["port"], m_services->bridge_port());
  EXPECT_EQ(v["version"], std::string(kVersion));
  EXPECT_TRUE(v["update"].is_null());
  // Exactly one: the event was neither lost nor delivered twice.
  ASSERT_EQ(v["crop"].size(), 1u) << v.dump();
  EXPECT_EQ(v["crop"][0]["event"], "webview-crop-event");
  // The payload is JSON text with escaped quotes, a semicolon and a non-ASCII letter. Comparing
  // strings would reveal a payload that was parsed and written out again in another form.
  EXPECT_EQ(v["crop"][0]["payload"], v["sentPayload"]) << "the payload arrives as the same text";
  EXPECT_TRUE(std::string(v["badEvent"]).starts_with("invalid event name")) << v["badEvent"];
  EXPECT_EQ(v["titles"], json::array({"from-shell"})) << "the script ran in the child's document";
  // Read from the widget itself, so the command reached the engine and did not just report
  // success.
  EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view("wv-cmd__a")), 1.75);
}

TEST_F(Spine, ExternalProgramsGetOneArgumentAndNoShell) {
  // A stand-in for the desktop's URL opener records what it is given.
  std::string bin = profile_dir() + "/bin";
  // The fake opener stands in a directory of its own that goes to the front of PATH, so it is
  // found before an installed one.
  std::filesystem::create_directories(bin);
  std::string record = profile_dir() + "/opened.txt";
  {
    // The inner block closes the stream, so the script is complete on disk before it is made
    // executable and run.
    std::ofstream script(bin + "/xdg-open");
    // Each argument goes on its own line in brackets. An address split at its space would show as
    // two lines, and an expanded $(id) would show the command's output.
    script << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> '" << record << "'\n";
  }
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  std::string path = std::string(g_getenv("PATH") ? g_getenv("PATH") : "");
  ::setenv("PATH", (bin + ":" + path).c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // A real file whose name would run a command if it were ever pasted into a shell line.
  std::string file = profile_dir() + "/a file;$(touch pwned).txt";
  std::ofstream(file) << "x";

  // Started after the environment is changed, as the programs it launches inherit that
  // environment.
  start_app();
  // Spaces at both ends, capitals, an inner space and two forms of command substitution. dump()
  // also makes the value a valid JavaScript literal for the script below.
  json args = {{"url", "  HTTPS://Example.com/A B?x=$(id)&y=`id`  "}};
  json args2 = {{"ruta", file}};
  auto r = shell("const z = window.__ZENTILE__; return [await z.invoke('open_external_url', " + args.dump() +
                 "), await z.invoke('mostrar_en_carpeta', " + args2.dump() + ")];");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "[null,null]");
  auto read = [&] {
    std::ifstream in(record);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  // The opened program writes its record on its own time, so the file is polled for one line per
  // command, for up to ten seconds.
  ASSERT_TRUE(wait_until(
      [&] {
        std::string text = read();
        return std::count(text.begin(), text.end(), '\n') >= 2;
      },
      10000))
      << read();
  std::string got = read();
  // The outer spaces are gone; the capitals, the inner space and the substitutions are untouched.
  EXPECT_NE(got.find("[HTTPS://Example.com/A B?x=$(id)&y=`id`]\n"), std::string::npos) << got;
  EXPECT_NE(got.find("[" + profile_dir() + "]\n"), std::string::npos) << "without a session bus the folder opens";
  EXPECT_FALSE(std::filesystem::exists(profile_dir() + "/pwned"));
}

// --- The profile survives a restart ------------------------------------------

int persistence_phase(bool write) {
  // A fixture that can be created outside the test runner: the empty TestBody makes the class
  // concrete, and the function calls SetUp and TearDown itself.
  class Phase : public AppTest {
    void TestBody() override {}
  } phase;
  // Set before SetUp, so that the phase uses the directory the parent test passes in the
  // environment instead of one of its own.
  phase.m_profile = std::getenv("ZT_ITEST_PROFILE");
  // The reading phase needs what the writing phase stored, so the directory must outlast this run.
  phase.m_keep_profile = true;
  phase.SetUp();
  phase.start_app();
  // A fatal assertion inside start_app returns from that function alone, so the phase has to ask
  // for failures itself. Exit code 2 means the start failed, 3 that the script did.
  if (::testing::Test::HasFailure()) return 2;
  std::string body = write ? "localStorage.setItem('zt-persist-probe', 'kept-' + 7); return 'written';"
                           : "return localStorage.getItem('zt-persist-probe');";
  auto r = phase.shell(body);
  // The parent looks for this line in the output. Flushing puts it out before the shutdown begins.
  std::printf("PHASE-RESULT %s\n", r.ok() ? r.value().c_str() : r.error().c_str());
  std::fflush(stdout);
  // Close the window as a user would; the application then exits.
  phase.TearDown();
  return r.ok() ? 0 : 3;
}
// The initializers run before main, so the phases are registered by the time one is asked for by
// name.
const bool kWritePhase = register_phase("persist-write", [] { return persistence_phase(true); });
const bool kReadPhase = register_phase("persist-read", [] { return persistence_phase(false); });

// This test does not start the application itself. It lends its profile directory to two runs, one
// that writes and one that only reads, so the value must have come from disk.
TEST_F(Spine, LocalStorageSurvivesARestartWithTheSameProfile) {
  std::string out;
  std::vector<std::string> env = {"ZT_ITEST_PROFILE=" + profile_dir()};
  ASSERT_EQ(run_phase("persist-write", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-RESULT \"written\""), std::string::npos) << out;
  // Checked between the phases, so a profile written elsewhere is reported as such and not as a
  // lost value.
  ASSERT_TRUE(std::filesystem::exists(profile_dir() + "/data/com.zentile.app")) << "profile under XDG_DATA_HOME";
  ASSERT_EQ(run_phase("persist-read", env, &out), 0) << out;
  EXPECT_NE(out.find("PHASE-RESULT \"kept-7\""), std::string::npos) << out;
}

}  // namespace
}  // namespace zt::testing

namespace zt::testing {
namespace {

// The shell is tested against a fake of the host's script interface; the two
// must offer the same operations, or the shell's tests prove nothing.
TEST_F(Spine, FakeHostOffersExactlyTheRealInterface) {
  start_app();
  std::ifstream in(std::string(ZT_SOURCE_DIR) + "/e2e/fake-host.js");
  ASSERT_TRUE(in) << "e2e/fake-host.js is missing";
  std::string fake((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  PageServer server;
  server.set_page("/blank", "text/html", "<!doctype html><title>blank</title>");
  ASSERT_TRUE(layer().create_webview({"wv-fake", server.url("/blank"), 0, 40, 50, 50, false, {}, {}}).ok());
  // Waits for the real page, as the fake would be lost if it went into a document that the load
  // then replaces.
  ASSERT_TRUE(wait_until([&] {
    const char* t = webkit_web_view_get_title(view("wv-fake"));
    return t && std::string(t) == "blank";
  }));
  // Describes an object as sorted names with the type of each value, so {b: {c: 1}, a: f} gives
  // "a:function,b{c:number}". Objects are opened up to three levels down; deeper ones appear as
  // "object". Names and types are compared, not behaviour. The probe view is made to get a handle,
  // whose methods are part of the interface too.
  const std::string shape = R"js(
    const shape = (o, depth) => Object.keys(o).sort().map((k) => {
      const v = o[k];
      if (v && typeof v === 'object' && depth < 3) return k + '{' + shape(v, depth + 1) + '}';
      return k + ':' + typeof v;
    }).join(',');
    const z = window.__ZENTILE__;
    const handle = z.webview.create('wv-shape-probe', 'about:blank', {x: 0, y: 0, width: 10, height: 10});
    return shape(z, 0) + ' | handle ' + shape(handle, 0);
  )js";
  auto real = shell(shape);
  ASSERT_TRUE(real.ok()) << real.error();
  // dump() turns the source into a string literal, and the indirect eval runs it in the global
  // scope, as a script tag would. The same shape code then follows in that document.
  auto faked = eval_js(view("wv-fake"), "(0, eval)(" + json(fake).dump() + ");\n" + shape);
  ASSERT_TRUE(faked.ok()) << faked.error();
  EXPECT_EQ(real.value(), faked.value());
  // Two empty descriptions would also be equal, so one known member must be present.
  EXPECT_NE(real.value().find("invoke:function"), std::string::npos) << real.value();
}

// Each load a child view's page commits reaches the shell, so the shell
// knows to put its scripts into the new page.
TEST_F(Spine, EveryCommittedLoadOfAChildViewReachesTheShell) {
  start_app();
  PageServer server;
  server.set_page("/page", "text/html", "<!doctype html><title>page</title><p>x</p>");
  // The listener is added in the same turn as create, before the script first yields, so the first
  // commit cannot slip past. until also gives up after ten seconds, so a missing event shows as a
  // wrong count and not as a hang.
  auto r = shell(R"js(
    const z = window.__ZENTILE__;
    const h = z.webview.create('wv-commit__a', )js" +
                 json(server.url("/page")).dump() + R"js(, {x: 0, y: 40, width: 200, height: 150});
    window.__commits = 0;
    h.onLoadCommitted(() => window.__commits++);
    const until = (f) => new Promise((ok) => { const t0 = Date.now(); const tick = () => (f() || Date.now() - t0 > 10000) ? ok() : setTimeout(tick, 20); tick(); });
    await until(() => window.__commits >= 1);
    const first = window.__commits;
    await z.invoke('execute_webview_script', {label: 'wv-commit__a', js: 'location.reload()'});
    await until(() => window.__commits >= first + 1);
    return [first, window.__commits];
  )js");
  ASSERT_TRUE(r.ok()) << r.error();
  json v = json::parse(r.value());
  // Exact counts: a load reported twice would fail as surely as one not reported.
  EXPECT_EQ(v[0], 1) << "the first load";
  EXPECT_EQ(v[1], 2) << "the reload";
}

// Uses no fixture: the application runs as a separate process with a copy of this environment that
// lacks both display variables.
TEST(SpineProcess, WithoutADisplayTheApplicationSaysSo) {
  const char* argv[] = {ZT_APP_PATH, nullptr};
  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) {
    std::string_view kv(*e);
    if (kv.starts_with("DISPLAY=") || kv.starts_with("WAYLAND_DISPLAY=")) continue;
    env_store.emplace_back(kv);
  }
  // Pointers are taken once env_store is complete, because growing the vector moves its strings
  // and would leave earlier pointers dangling. The list must end with a null.
  std::vector<char*> envp;
  for (auto& s : env_store) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* err = nullptr;
  gint status = 0;
  // Blocks until the program exits, drops its standard output and collects its error output in a
  // buffer the caller frees.
  ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), envp.data(), G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, &err, &status, nullptr));
  std::string text = err ? err : "";
  g_free(err);
  // The exit code has a meaning only after a normal exit, so death by a signal is ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_NE(text.find("cannot open the display"), std::string::npos) << text;
}

}  // namespace
}  // namespace zt::testing

namespace zt::testing {
namespace {

TEST_F(Spine, MainWindowCarriesItsFixedConfiguration) {
  start_app();
  GtkWidget* shell_view = GTK_WIDGET(view("main"));
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(shell_view));
  EXPECT_STREQ(gtk_window_get_title(window), "Zentile");
  // Layout comes after the start, so the width is polled; the height is set in the same pass and
  // can be read directly.
  ASSERT_TRUE(wait_until([&] { return gtk_widget_get_allocated_width(shell_view) == 800; }));
  EXPECT_EQ(gtk_widget_get_allocated_height(shell_view), 600) << "the shell fills the whole client area";
  // The window keeps ownership of the icon, so it is not released here.
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  ASSERT_TRUE(layer().create_webview({"wv-ua", "about:blank", 0, 40, 50, 50, false, {}, {}}).ok());
  auto shell_ua = shell("return navigator.userAgent;");
  auto child_ua = eval_js(view("wv-ua"), "return navigator.userAgent;");
  ASSERT_TRUE(shell_ua.ok() && child_ua.ok());
  EXPECT_EQ(shell_ua.value(),
            "\"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/130.0.0.0 Safari/537.36\"");
  EXPECT_NE(child_ua.value(), shell_ua.value()) << "child views keep the engine's own user agent";
  // Their only channel is the one that names notification icons.
  auto child_api = eval_js(view("wv-ua"),
                           "return [typeof window.__ZENTILE__, typeof window.webkit.messageHandlers.zentile,"
                           " typeof window.webkit.messageHandlers.ztNotificationIcon];");
  ASSERT_TRUE(child_api.ok()) << child_api.error();
  EXPECT_EQ(child_api.value(), "[\"undefined\",\"undefined\",\"object\"]") << "pages never see the shell's interface";
}

TEST_F(Spine, ViewsOfAnEarlierShellDocumentAreFoundAfterAReload) {
  start_app();
  ASSERT_TRUE(layer().create_webview({"wv-left__x", "about:blank", 0, 40, 50, 50, false, {}, {}}).ok());
  // The mark lives on the old document's window and vanishes with it. The reload is put off by a
  // timer so that this script can still return its result.
  ASSERT_TRUE(shell("window.__beforeReload = 1; setTimeout(() => location.reload(), 0); return 1;").ok());
  ASSERT_TRUE(wait_until([&] {
    auto r = eval_js(view("main"),
                     "return !window.__beforeReload && typeof window.__ZENTILE__ === 'object' && document.readyState "
                     "=== 'complete';",
                     nullptr, 2000);
    // A script may fail while the documents change over; that counts as not ready yet and is tried
    // again.
    return r.ok() && r.value() == "true";
  }));
  // The view was made natively and the new document holds no handle to it, so the lookup has to
  // ask the host. A missing view gives null here instead of an exception.
  auto r = shell("const h = await window.__ZENTILE__.webview.getByLabel('wv-left__x'); return h && h.label;");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value(), "\"wv-left__x\"");
}

}  // namespace
}  // namespace zt::testing
