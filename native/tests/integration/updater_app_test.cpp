// The shell's updater interface on the real layer: the check reaches the
// native updater off the main loop, offers a signed newer release, and its
// downloadAndInstall reports the download's progress and puts the program in
// place, once; a tampered release is refused with its reason and the program
// is left as it was.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "../unit/https_test_server.h"
#include "../unit/updater_test_support.h"
#include "core/updater.h"
#include "harness.h"
#include "updater/curl_fetcher.h"

namespace zt::testing {
namespace {

using nlohmann::json;

class UpdaterInApp : public AppTest {
 public:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(m_server.listening());
    m_exe = m_dir.path() / "zentile";
    write_text(m_exe, kOldProgram);
  }

  void serve(const std::string& version, const std::string& minisig) {
    TestAnswer manifest;
    manifest.body = R"({"version": ")" + version + R"(", "notes": "fixes", "platforms": {"linux-x86_64": {"url": ")" +
                    m_server.url(std::string("/releases/") + kReleaseFile) + R"(", "signature": ")" + base64(minisig) +
                    R"("}}})";
    m_server.answer("/updater.json", manifest);
    TestAnswer release;
    release.body = fixture(kReleaseFile);
    m_server.answer(std::string("/releases/") + kReleaseFile, release);
  }

  // The application's updater, pointed at the test server and a stand-in program.
  void use_test_updater() {
    UpdaterOptions options;
    options.endpoint = m_server.url("/updater.json");
    options.public_key = test_public_key();
    options.running_version = "1.0.14";
    options.executable = m_exe;
    options.platform = "linux-x86_64";
    CurlFetchOptions fetch;
    fetch.ca_file = (kUpdaterFixtures / "tls" / "ca.pem").string();
    layer().set_updater(std::make_shared<Updater>(std::move(options), std::make_unique<CurlFetcher>(fetch)));
  }

  static constexpr const char* kOldProgram = "the installed program, version 1.0.14";
  HttpsTestServer m_server{kUpdaterFixtures / "tls" / "server.pem", kUpdaterFixtures / "tls" / "server-key.pem"};
  ScratchDir m_dir;
  std::filesystem::path m_exe;
};

TEST_F(UpdaterInApp, TheShellIsOfferedASignedReleaseAndInstallsIt) {
  start_app();
  // Without a signing key the application's own updater offers nothing.
  auto none = shell("return await window.__ZENTILE__.updater.check();");
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none.value(), "null");

  serve("1.2.0", fixture("prehashed.minisig"));
  use_test_updater();
  auto offer = shell(R"js(
    const u = await window.__ZENTILE__.updater.check();
    return [u.version, u.notes, typeof u.downloadAndInstall];
  )js");
  ASSERT_TRUE(offer.ok()) << offer.error();
  EXPECT_EQ(offer.value(), R"(["1.2.0","fixes","function"])");
  auto installed = shell(R"js(
    const u = await window.__ZENTILE__.updater.check();
    const heard = [];
    await u.downloadAndInstall((p) => heard.push(p));
    window.__spent = u;
    const last = heard[heard.length - 1];
    return ['installed', heard.length > 0, last.received, last.total];
  )js");
  ASSERT_TRUE(installed.ok()) << installed.error();
  const auto size = std::to_string(fixture(kReleaseFile).size());
  EXPECT_EQ(installed.value(), "[\"installed\",true," + size + "," + size + "]");
  EXPECT_EQ(read_text(m_exe), fixture(kReleaseFile));
  EXPECT_EQ(read_text(m_dir.path() / "zentile.old"), kOldProgram);
  EXPECT_EQ(m_dir.names(), (std::vector<std::string>{"zentile", "zentile.old"}));

  // The offer is spent: a second install in this run would put the new file
  // into zentile.old and lose the way back.
  auto again = shell(R"js(
    try { await window.__spent.downloadAndInstall(); return 'installed again'; }
    catch (e) { return String(e); }
  )js");
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_NE(again.value().find("no update has been offered"), std::string::npos) << again.value();
  EXPECT_EQ(read_text(m_dir.path() / "zentile.old"), kOldProgram);
}

TEST_F(UpdaterInApp, ATamperedReleaseIsRefusedWithItsReasonAndTheProgramStays) {
  start_app();
  std::string sig = fixture("prehashed.minisig");
  // The trusted comment names 1.2.0; the manifest claims 1.3.0.
  serve("1.3.0", sig);
  use_test_updater();
  auto refused = shell(R"js(
    try { await window.__ZENTILE__.updater.check(); return 'offered'; }
    catch (e) { return typeof e === 'string' ? e : 'not a text: ' + e; }
  )js");
  ASSERT_TRUE(refused.ok()) << refused.error();
  EXPECT_NE(refused.value().find("the update check failed"), std::string::npos) << refused.value();
  EXPECT_EQ(read_text(m_exe), kOldProgram);
  EXPECT_EQ(m_dir.names(), std::vector<std::string>{"zentile"});

  // And no install without an offer.
  auto nothing = shell(R"js(
    try { await window.webkit.messageHandlers.zentile.postMessage(JSON.stringify({kind: 'updater', op: 'install'}));
          return 'installed'; }
    catch (e) { return String(e && e.message || e); }
  )js");
  ASSERT_TRUE(nothing.ok());
  EXPECT_NE(nothing.value().find("no update has been offered"), std::string::npos) << nothing.value();
  EXPECT_EQ(read_text(m_exe), kOldProgram);
}

}  // namespace
}  // namespace zt::testing
