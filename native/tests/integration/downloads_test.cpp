// The shell and the native layer together: a mini-screen opened for a page's
// popup whose address turns out to be a file download. The download is
// reported from the new view's first load (before any hook), the file lands
// on disk, the empty mini-screen closes, and the downloads menu lists it.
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
    std::ofstream(profile_dir() + "/config/user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << m_downloads << "\"\n";
    g_reload_user_special_dirs_cache();
    start_app();
    layer().app_handle().bus().listen("*", [this](const std::string& e, const std::string& p) {
      if (e.starts_with("descarga-")) m_events.emplace_back(e, json::parse(p, nullptr, false));
    });
  }

  std::string m_downloads;
  std::vector<std::pair<std::string, json>> m_events;
};

TEST_F(Downloads, APopupToAFileDownloadsItClosesItsEmptyMiniScreenAndListsTheFile) {
  PageServer server;
  // A type the engine cannot show: the navigation becomes a download.
  server.set_page("/files/informe;final.bin", "application/octet-stream", "zentile-bytes");
  server.set_page("/page", "text/html", "<!doctype html><title>mine</title>");
  const std::string address = server.url("/files/informe;final.bin");

  // The user's own panel at another address, and the mini-screen that the
  // popup handler opens for the page's new window (marked as a popup's).
  auto made = shell(R"js(
    localStorage.setItem('user_lang', 'en');
    localStorage.setItem('zt_autotile', '0');
    const modal = document.getElementById('langWelcomeModal');
    if (modal) modal.style.display = 'none';
    const { crearPantalla } = await import('/modules/pantallas.js');
    const { anotarPantallaDePopup } = await import('/modules/descargas.js');
    const mine = crearPantalla()js" +
                    json(server.url("/page")).dump() + R"js(, 40, 80);
    const ghost = crearPantalla()js" +
                    json(address).dump() + R"js(, 500, 80);
    anotarPantallaDePopup(ghost);
    return [mine.id, ghost.id];
  )js");
  ASSERT_TRUE(made.ok()) << made.error();
  const json ids = json::parse(made.value());
  const std::string mine = ids[0], ghost = ids[1];

  ASSERT_TRUE(wait_until([&] { return m_events.size() >= 2; }, 30000))
      << m_events.size() << " download events";
  pump_for(300);
  const std::string file = m_downloads + "/informe;final.bin";
  ASSERT_EQ(m_events.size(), 2u);
  EXPECT_EQ(m_events[0].first, "descarga-iniciada");
  EXPECT_EQ(m_events[0].second["ruta"], file);
  EXPECT_EQ(m_events[0].second["url"], address);
  EXPECT_TRUE(m_events[0].second["label"].get<std::string>().starts_with("wv-" + ghost + "__"))
      << m_events[0].second;
  EXPECT_EQ(m_events[1], (std::pair<std::string, json>{
                             "descarga-estado", {{"ruta", file}, {"estado", "completada"}}}));
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "zentile-bytes");

  // The ghost is gone, record, panel and web view; the user's panel stays.
  auto has_view = [&](const std::string& id) {
    for (const auto& l : layer().webview_labels()) {
      if (l.starts_with("wv-" + id)) return true;
    }
    return false;
  };
  EXPECT_TRUE(wait_until([&] { return !has_view(ghost); }));
  EXPECT_TRUE(has_view(mine));
  // The record goes once every web view of it is closed.
  json left;
  EXPECT_TRUE(wait_until([&] {
    auto r = shell("return (await import('/modules/state.js')).state.pantallas.map((p) => p.id);");
    left = r.ok() ? json::parse(r.value()) : json(r.error());
    return left == json::array({mine});
  })) << left;

  // The menu's row: the file's name and its state; the dot until it opens.
  auto row = shell(R"js(
    const dot = getComputedStyle(document.getElementById('downloadsDot')).display;
    document.getElementById('downloadsBtn').click();
    const rows = [...document.querySelectorAll('#downloadsList .lista-item')];
    return [dot, rows.map((r) => [r.querySelector('.lista-item-titulo').textContent,
                                 r.querySelector('.lista-item-sub').textContent, r.title]),
            getComputedStyle(document.getElementById('downloadsDot')).display];
  )js");
  ASSERT_TRUE(row.ok()) << row.error();
  EXPECT_EQ(json::parse(row.value()),
            json::array({"block",
                         json::array({json::array({"informe;final.bin", "Show in folder", file})}),
                         "none"}));
}

}  // namespace
}  // namespace zt::testing
