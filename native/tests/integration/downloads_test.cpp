// The shell and the native layer together: a page in the user's panel opens
// a new window to a file download. The host's popup hook reports it, the
// shell makes a mini-screen for it and marks it as a popup's; that view's
// first load is the download, reported from its creation. The file lands on
// disk, the empty mini-screen closes, and the downloads menu lists it.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "harness.h"

namespace zt::testing {
namespace {

using nlohmann::json;

class Downloads : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    m_downloads = profile_dir() + "/descargas";
    std::filesystem::create_directories(profile_dir() + "/config");
    std::ofstream(profile_dir() + "/config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << m_downloads << "\"\n";
    g_reload_user_special_dirs_cache();
    start_app();
    layer().app_handle().bus().listen("*", [this](const std::string& e, const std::string& p) {
      if (e.starts_with("descarga-")) m_events.emplace_back(e, json::parse(p, nullptr, false));
      if (e == "crear-minipantalla-popup") m_popups.push_back(p);
      if (e == "webview-url-changed") m_moves.push_back(p);
    });
  }

  std::string m_downloads;
  std::vector<std::pair<std::string, json>> m_events;
  std::vector<std::string> m_popups, m_moves;
};

TEST_F(Downloads, APopupToAFileDownloadsItClosesItsEmptyMiniScreenAndListsTheFile) {
  PageServer server;
  // A type the engine cannot show: the navigation becomes a download.
  server.set_page("/files/informe;final.bin", "application/octet-stream", "zentile-bytes");
  server.set_page("/page", "text/html", "<!doctype html><title>mine</title>");
  const std::string address = server.url("/files/informe;final.bin");

  // The user's own panel, made as the shell makes any.
  const std::string mine = make_panel(server.url("/page"), 40, 80);
  ASSERT_FALSE(mine.empty());
  std::string label;
  ASSERT_TRUE(wait_until(
      [&] {
        label = label_of(mine);
        if (label.empty()) return false;
        auto r = eval_js(view(label), "return document.readyState === 'complete' && location.pathname === '/page'");
        return r.ok() && r.value() == "true";
      },
      30000))
      << "the panel's page never loaded";
  // The view owner hooks the view once it exists; the hook also reports
  // address changes, so a change of the fragment shows when it is in place.
  int tries = 0;
  ASSERT_TRUE(wait_until(
      [&] {
        if (!m_moves.empty()) return true;
        (void)eval_js(view(label), "location.hash = 'h" + std::to_string(++tries) + "'; return true");
        pump_for(100);
        return !m_moves.empty();
      },
      15000))
      << "the panel's view was never hooked";
  ASSERT_TRUE(m_moves[0].starts_with(label + ";")) << m_moves[0];

  // The page's own code opens the download in a new window.
  auto opened = eval_js(view(label), "return window.open(" + json(address).dump() + ") === null");
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value(), "true") << "no window of the engine's own opens";
  ASSERT_TRUE(wait_until([&] { return !m_popups.empty(); })) << "the popup was never reported";
  ASSERT_EQ(m_popups.size(), 1u);
  // A script run from outside the page counts as the user's gesture.
  EXPECT_EQ(json::parse(m_popups[0]), (json{{"url", address}, {"label", label}, {"gesto", true}, {"pestana", false}}));
  ASSERT_TRUE(wait_until([&] { return m_events.size() >= 2; }, 30000)) << m_events.size() << " download events";
  pump_for(300);
  const std::string file = m_downloads + "/informe;final.bin";
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[0].first, "descarga-iniciada");
  EXPECT_EQ(m_events[0].second["ruta"], file);
  EXPECT_EQ(m_events[0].second["url"], address);
  EXPECT_EQ(m_events[0].second["documento"], false) << "the popup's view never showed a page";
  // The download came from the view of the mini-screen the shell made for
  // the popup (the host opens no window of its own).
  const std::string from = m_events[0].second["label"];
  ASSERT_TRUE(from.starts_with("wv-") && from.find("__") != std::string::npos) << from;
  const std::string ghost = from.substr(3, from.find("__") - 3);
  EXPECT_NE(ghost, mine);
  // The finished file's size goes with its state.
  EXPECT_EQ(m_events[1], (std::pair<std::string, json>{"descarga-estado",
                                                       {{"ruta", file}, {"estado", "completada"}, {"bytes", 13}}}));
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "zentile-bytes");

  // The ghost is gone, record, panel and web view; the user's panel stays.
  auto has_view = [&](const std::string& id) { return !label_of(id).empty(); };
  EXPECT_TRUE(wait_until([&] { return !has_view(ghost); }));
  EXPECT_TRUE(has_view(mine));
  // The record goes once every web view of it is closed.
  json left;
  EXPECT_TRUE(wait_until([&] {
    auto r = shell("return (await import('/modules/state.js')).state.pantallas.map((p) => p.id);");
    left = r.ok() ? json::parse(r.value()) : json(r.error());
    return left == json::array({mine});
  })) << left;

  // The menu's row: the file's name, its state and its size; the dot until it opens.
  auto row = shell(R"js(
    const dot = getComputedStyle(document.getElementById('downloadsDot')).display;
    document.getElementById('downloadsBtn').click();
    const rows = [...document.querySelectorAll('#downloadsList .lista-item')];
    return [dot, rows.map((r) => [r.querySelector('.lista-item-titulo').textContent,
                                 r.querySelector('.lista-item-sub').textContent, r.title,
                                 r.querySelector('.lista-item-tamano')?.textContent ?? null]),
            getComputedStyle(document.getElementById('downloadsDot')).display];
  )js");
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(json::parse(row.value()),
            json::array({"block", json::array({json::array({"informe;final.bin", "Show in folder", file, "13 bytes"})}),
                         "none"}));

  // A file that is gone: the shell gets the host's code beside its text.
  std::filesystem::remove(file);
  auto gone = shell("return await window.__ZENTILE__.invoke('mostrar_en_carpeta', {ruta: " + json(file).dump() +
                    "}).then(() => 'shown', (e) => [e.code, e.message, String(e)]);");
  ASSERT_TRUE(gone.ok()) << gone.error();
  EXPECT_EQ(json::parse(gone.value()),
            json::array({"file-gone", "El archivo ya no existe", "El archivo ya no existe"}));
}

// A page may suggest a name longer than a file name may be: the file is
// still written, under the name cut before its extension (never inside a
// character), and a second copy gets its own number.
TEST_F(Downloads, ANameLongerThanTheFileSystemAllowsIsShortenedKeepingItsTypeAndStaysUnique) {
  PageServer server;
  std::string encoded;
  for (int i = 0; i < 48; ++i) encoded += "%C3%A9";  // "é", two bytes each
  const std::string path = "/files/" + std::string(200, 'n') + encoded + ".bin";
  server.set_page(path, "application/octet-stream", "long-name-bytes");
  // The engine writes to the name plus ".wkdownload" (11 bytes) first, so
  // names stop at 244 bytes: the stem keeps 240, or 236 beside " (1)".
  std::string e20, e18;
  for (int i = 0; i < 20; ++i) e20 += "\xC3\xA9";
  e18 = e20.substr(0, 36);
  const std::vector<std::string> expected = {m_downloads + "/" + std::string(200, 'n') + e20 + ".bin",
                                             m_downloads + "/" + std::string(200, 'n') + e18 + " (1).bin"};

  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(make_panel(server.url(path), 40 + 420 * static_cast<int>(i), 80).empty());
    ASSERT_TRUE(wait_until([&] { return m_events.size() >= 2 * (i + 1); }, 30000)) << m_events.size() << " events";
    const auto& started = m_events[2 * i];
    EXPECT_EQ(started.first, "descarga-iniciada");
    EXPECT_EQ(started.second["ruta"], expected[i]);
    EXPECT_EQ(m_events[2 * i + 1],
              (std::pair<std::string, json>{"descarga-estado",
                                            {{"ruta", expected[i]}, {"estado", "completada"}, {"bytes", 15}}}));
    std::ifstream in(expected[i]);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "long-name-bytes");
  }
}

}  // namespace
}  // namespace zt::testing
