// The updater end to end against a local HTTPS server that presents a
// certificate of the test-only authority: the real libcurl fetcher, the real
// signature check and the real file steps on a scratch "installed" program.
// Slow-server cases use short timeouts set through the fetcher's options.
// Cases name only the fields that matter (designated initializers); the rest
// keep their defaults, which is what GCC's missing-initializer warning flags.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>

#include "core/updater.h"
#include "https_test_server.h"
#include "updater/curl_fetcher.h"
#include "updater_signing.h"
#include "updater_test_support.h"

namespace zt {
namespace {

using testing::fixture;
using testing::kReleaseFile;

// Each case starts with its own server, scratch folder and old program, and with a valid signed
// release 1.2.0 already published. A case then changes just the answer or option it is about and
// builds an updater that believes it runs 1.0.14. Updaters are locals of the test bodies, so they
// are gone before the server and folder held here are torn down.
class UpdaterHttps : public ::testing::Test {
 protected:
  // The server has to listen before serve_release, because the manifest contains an absolute
  // address built from server.url().
  void SetUp() override {
    ASSERT_TRUE(server.listening());
    exe = dir.path() / "zentile";
    testing::write_text(exe, kOldProgram);
    serve_release("1.2.0", fixture("prehashed.minisig"), fixture(kReleaseFile));
  }

  // The manifest at /updater.json and the file it names.
  void serve_release(const std::string& version, const std::string& minisig, const std::string& file_content,
                     const std::string& file_name = kReleaseFile) {
    // Cases call answer() again for a path that already has one and count on the newest answer
    // being served.
    server.answer("/updater.json", {.body = manifest(version, minisig, file_name)});
    server.answer("/releases/" + file_name, {.body = file_content});
  }

  // A manifest with one linux-x86_64 entry.
  std::string manifest(const std::string& version, const std::string& minisig,
                       const std::string& file_name = kReleaseFile) const {
    // The signature is the whole .minisig text in Base64, so its line breaks need no escaping
    // inside the JSON string. Version and file name are pasted in as they are and must not contain
    // quotes or backslashes.
    return R"({"version": ")" + version + R"(", "notes": "test", "platforms": {"linux-x86_64": {"url": ")" +
           server.url("/releases/" + file_name) + R"(", "signature": ")" + testing::base64(minisig) + R"("}}})";
  }

  // Key, running version, executable, platform and authority file are overwritten whatever the
  // caller passes. Other options, such as max_artifact_bytes or the low-speed limits, go through
  // unchanged.
  std::unique_ptr<Updater> make_updater(UpdaterOptions options = {}, CurlFetchOptions fetch = {}) {
    // An endpoint given by the case is kept, which the redirect and plain HTTP cases depend on.
    if (options.endpoint.empty()) options.endpoint = server.url("/updater.json");
    options.public_key = testing::test_public_key();
    options.running_version = "1.0.14";
    options.executable = exe;
    options.platform = "linux-x86_64";
    // The server's certificate comes from the test authority, so with the system's authorities
    // alone the transfers would fail at the certificate check.
    fetch.ca_file = (testing::kUpdaterFixtures / "tls" / "ca.pem").string();
    return std::make_unique<Updater>(std::move(options), std::make_unique<CurlFetcher>(fetch));
  }

  // The program and its folder are exactly as they were, byte for byte.
  void expect_untouched() {
    EXPECT_EQ(testing::read_text(exe), kOldProgram);
    // Comparing the full listing also catches a leftover staged file or a zentile.old backup,
    // which a look at the program alone would miss.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"zentile"});
  }

  // An offer made by hand from a manifest, as a caller that skips check() would.
  static UpdateOffer offer_of(const std::string& manifest_text) {
    // The platform has to be the one manifest() writes, as that is the only entry there is.
    auto m = parse_release_manifest(manifest_text, "linux-x86_64");
    EXPECT_TRUE(m.ok()) << m.error();
    UpdateOffer offer;
    offer.version = m.value().version;
    offer.manifest = m.value();
    return offer;
  }

  // Cases tell the old program from the new one by content alone, so this text must differ from
  // the release fixture.
  static constexpr const char* kOldProgram = "the installed program, version 1.0.14";
  testing::HttpsTestServer server{testing::kUpdaterFixtures / "tls" / "server.pem",
                                  testing::kUpdaterFixtures / "tls" / "server-key.pem"};
  testing::ScratchDir dir;
  std::filesystem::path exe;
};

TEST_F(UpdaterHttps, ASignedNewerReleaseReplacesTheProgramAtomically) {
  auto updater = make_updater();
  ASSERT_TRUE(updater->enabled()) << updater->disabled_reason();
  auto offer = updater->check();
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_TRUE(offer.value().has_value());
  EXPECT_EQ(offer.value()->version, "1.2.0");
  EXPECT_EQ(offer.value()->notes, "test");

  // Holds one (received, total) pair per progress call, in the order of the calls.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  auto installed = updater->download_and_install(
      *offer.value(), [&](std::uint64_t received, std::uint64_t total) { progress.emplace_back(received, total); });
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(testing::read_text(exe), fixture(kReleaseFile));
  // The replaced program is kept beside the new one under the .old name, with its content intact.
  EXPECT_EQ(testing::read_text(dir.path() / "zentile.old"), kOldProgram);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"zentile", "zentile.old"}));  // no temporary file
  // write_text creates the old program without an execute bit, so the bit seen here has to be set
  // by the install step and cannot be carried over.
  EXPECT_EQ(std::filesystem::status(exe).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::owner_exec);
  // The fetcher's progress, in order, up to the whole announced size.
  const auto size = static_cast<std::uint64_t>(fixture(kReleaseFile).size());
  ASSERT_FALSE(progress.empty());
  // Pairs compare by received first and total second, so (0, 0) followed by (0, size) is still in
  // order, as are repeats. A received count that falls would fail.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), std::make_pair(size, size));
}

// A legacy signature covers the file's bytes directly, while a prehashed one covers their 64-byte
// BLAKE2b digest. A file made of just that digest would therefore verify under the relabelled
// signature, so the refusal has to rest on the label. The aarch64 rows carry genuine signatures
// too, and only the file name in the trusted comment gives them away.
TEST_F(UpdaterHttps, ForgedReleasesAreRefusedAndTheProgramStaysByteForByte) {
  const std::string content = fixture(kReleaseFile);
  const std::string aarch64 = "zentile-1.2.0-linux-aarch64";
  struct Row {
    const char* name;
    std::string minisig;
    std::string served;     // the file at the manifest's address
    std::string file_name;  // the last part of that address
    const char* error_part;
  } rows[] = {
      // The committed signature relabelled as legacy, served with the
      // release's digest as the file: every signed byte is intact.
      {"prehashed signature relabelled as legacy", testing::relabelled_as_legacy(fixture("prehashed.minisig")),
       testing::blake2b_512(content), kReleaseFile, "legacy"},
      // Another platform's build, signed with the release key, served under
      // this platform's entry: under its own name and under this one's.
      {"aarch64 build under the x86_64 entry",
       testing::sign_with_test_key(content, testing::release_comment(aarch64, "1.2.0")), content, aarch64,
       "is for the file zentile-1.2.0-linux-aarch64, not for zentile-1.2.0-linux-x86_64"},
      {"aarch64 build renamed for x86_64",
       testing::sign_with_test_key(content, testing::release_comment(aarch64, "1.2.0")), content, kReleaseFile,
       "is for the file zentile-1.2.0-linux-aarch64, not for zentile-1.2.0-linux-x86_64"},
  };
  // Every row goes through both entrances, check() and a direct install, and both must name the
  // same reason.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    serve_release("1.2.0", row.minisig, row.served, row.file_name);
    auto updater = make_updater();
    auto offer = updater->check();
    ASSERT_FALSE(offer.ok());
    EXPECT_NE(offer.error().find(row.error_part), std::string::npos) << offer.error();
    // Nor does the install step take it when handed the offer directly.
    auto installed = updater->download_and_install(offer_of(manifest("1.2.0", row.minisig, row.file_name)));
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find(row.error_part), std::string::npos) << installed.error();
    // No request for the file shows that the manifest and its signature are enough for the
    // refusal, before anything is downloaded.
    EXPECT_EQ(server.requests("/releases/" + row.file_name), 0);
    expect_untouched();
  }
}

// Callbacks hand their result to a promise, and the test thread waits on the matching future
// before it looks at anything they wrote.
TEST_F(UpdaterHttps, TheAsyncFormsAnswerOnTheWorkerThread) {
  auto updater = make_updater();
  std::promise<Result<std::optional<UpdateOffer>>> checked;
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  updater->check_async([&](Result<std::optional<UpdateOffer>> r) {
    // Stored before set_value, so the wait on the future makes this write visible to the test
    // thread without a lock.
    worker = std::this_thread::get_id();
    checked.set_value(std::move(r));
  });
  auto offer = checked.get_future().get();
  ASSERT_TRUE(offer.ok()) << offer.error();
  ASSERT_TRUE(offer.value().has_value());
  EXPECT_NE(worker, caller);

  std::promise<Result<void>> done;
  // Starts as soon as the check's result has arrived, so the case counts on the updater accepting
  // a new step once it has delivered the last one's result. The empty second argument means no
  // progress callback.
  updater->download_and_install_async(*offer.value(), {}, [&](Result<void> r) { done.set_value(std::move(r)); });
  auto installed = done.get_future().get();
  ASSERT_TRUE(installed.ok()) << installed.error();
  EXPECT_EQ(testing::read_text(exe), fixture(kReleaseFile));
}

TEST_F(UpdaterHttps, OneStepRunsAtATime) {
  // The answer opens with one byte of JSON and then stalls, which keeps the first check running
  // while the second is asked for.
  server.answer("/updater.json", {.body = "{", .stall = true});
  // The stalled check ends after about one second below 1024 bytes per second, so the case stays
  // short.
  auto updater = make_updater({}, {.low_speed_bytes_per_s = 1024, .low_speed_time_s = 1});
  std::promise<Result<std::optional<UpdateOffer>>> first;
  updater->check_async([&](Result<std::optional<UpdateOffer>> r) { first.set_value(std::move(r)); });
  // A plain optional is enough here, because the refusal must arrive before check_async returns.
  // Nothing waits for it, so a late answer would fail the has_value() test.
  std::optional<Result<std::optional<UpdateOffer>>> second;
  updater->check_async([&](Result<std::optional<UpdateOffer>> r) { second.emplace(std::move(r)); });
  ASSERT_TRUE(second.has_value());  // answered at once, on this thread
  ASSERT_FALSE(second->ok());
  EXPECT_EQ(second->error(), "an update step is already running");
  // Waiting here also keeps the promise alive until the first check has answered.
  EXPECT_FALSE(first.get_future().get().ok());  // the stalled check gives up
}

// The versions are the running one, a lower patch number and a pre-release of the running one.
// Compared as text, 1.0.2 would come after 1.0.14; compared by number, 2 is below 14. In each case
// the check succeeds with an empty offer, which is different from an error.
TEST_F(UpdaterHttps, NothingIsOfferedWhenTheReleaseIsNotNewer) {
  for (const char* version : {"1.0.14", "1.0.2", "1.0.14-rc.1"}) {
    SCOPED_TRACE(version);
    // The signature is the one made for 1.2.0, so its version does not fit these manifests. The
    // check still has to succeed, which means a release that is not newer is passed over without
    // that mismatch being reported.
    server.answer("/updater.json", {.body = manifest(version, fixture("prehashed.minisig"))});
    auto offer = make_updater()->check();
    ASSERT_TRUE(offer.ok()) << offer.error();
    EXPECT_FALSE(offer.value().has_value());
  }
  expect_untouched();
}

TEST_F(UpdaterHttps, RefusedManifestsAreErrorsAtTheCheck) {
  // Trailing spaces leave the JSON valid, so size is the only ground for refusing it. The padding
  // alone is as long as the limit, and the manifest in front of it takes the total over.
  const std::string big_manifest =
      manifest("1.2.0", fixture("prehashed.minisig")) + std::string(kMaxManifestBytes, ' ');
  // The rows reach different guards. An announced size is refused by libcurl from the header, an
  // unannounced one by the fetcher's own byte count, and both give the same wording. The redirect
  // points at this very server by http, so the scheme is what gets it refused.
  struct Row {
    const char* name;
    testing::TestAnswer answer;
    const char* error_part;
  } rows[] = {
      {"signature for another version",
       {.body = manifest("1.2.0", fixture("other-version.minisig"))},
       "is for version 1.1.0"},
      {"signature by another key",
       {.body = manifest("1.2.0", fixture("other-key.minisig"))},
       "not with the trusted key"},
      {"malformed version", {.body = manifest("1.2", fixture("prehashed.minisig"))}, "not a version"},
      {"not JSON", {.body = "<html>maintenance</html>"}, "not valid JSON"},
      {"HTTP 404", {.status = 404, .body = "gone"}, "HTTP 404"},
      {"HTTP 500", {.status = 500, .body = "{}"}, "HTTP 500"},
      {"oversized, announced", {.body = big_manifest}, "larger than 65536 bytes"},
      {"oversized, unannounced", {.body = big_manifest, .content_length = false}, "larger than 65536 bytes"},
      {"redirect to plain HTTP",
       {.status = 302,
        .headers = {{"Location", "http://127.0.0.1:" + std::to_string(server.port()) + "/updater.json"}}},
       "non-HTTPS"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.answer("/updater.json", row.answer);
    // A new updater per row keeps the rows independent of each other.
    auto offer = make_updater()->check();
    ASSERT_FALSE(offer.ok());
    EXPECT_NE(offer.error().find(row.error_part), std::string::npos) << offer.error();
  }
  expect_untouched();
}

// The counterpart of the plain HTTP redirect row: the same kind of answer is followed when its
// target is HTTPS, and the status that counts is the final 200, not the 301.
TEST_F(UpdaterHttps, AFollowedHttpsRedirectIsFine) {
  server.answer("/moved.json", {.status = 301, .headers = {{"Location", server.url("/updater.json")}}});
  auto offer = make_updater({.endpoint = server.url("/moved.json")})->check();
  ASSERT_TRUE(offer.ok()) << offer.error();
  EXPECT_TRUE(offer.value().has_value());
}

TEST_F(UpdaterHttps, AFailedDownloadLeavesTheProgramUntouched) {
  std::string tampered = fixture(kReleaseFile);
  // Flipping one bit keeps the length the same, so only the signature check can notice the change.
  tampered[10] ^= 1;
  // In these rows the manifest is good and only the file's answer is at fault, so the check has to
  // pass and the install has to fail. The truncated row is a complete HTTP answer with a short
  // body, so the signature catches it, not the transfer. The 2000-byte rows need a release fixture
  // longer than that.
  struct Row {
    const char* name;
    testing::TestAnswer answer;
    const char* error_part;
    UpdaterOptions options;
  } rows[] = {
      {"bad signature", {.body = tampered}, "does not match its signature", {}},
      {"truncated file", {.body = fixture(kReleaseFile).substr(0, 1000)}, "does not match its signature", {}},
      {"HTTP 403", {.status = 403, .body = "no"}, "HTTP 403", {}},
      {"oversized, announced", {.body = fixture(kReleaseFile)}, "larger than 2000 bytes", {.max_artifact_bytes = 2000}},
      {"oversized, unannounced",
       {.body = fixture(kReleaseFile), .content_length = false},
       "larger than 2000 bytes",
       {.max_artifact_bytes = 2000}},
  };
  // Each row must leave the folder clean, since the next one starts from the same program.
  for (auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.answer("/updater.json", {.body = manifest("1.2.0", fixture("prehashed.minisig"))});
    auto updater = make_updater(row.options);
    auto offer = updater->check();
    ASSERT_TRUE(offer.ok()) << offer.error();
    ASSERT_TRUE(offer.value().has_value());
    // Set after the check, so the offer in hand is genuine and the fault first appears during the
    // download.
    server.answer(std::string("/releases/") + kReleaseFile, row.answer);
    auto installed = updater->download_and_install(*offer.value());
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find(row.error_part), std::string::npos) << installed.error();
    expect_untouched();
  }
}

// The stall is tried in both transfers, first in the manifest and then in the file. The expected
// wording is the one for libcurl's own timeout; the overall deadline has a different message.
TEST_F(UpdaterHttps, AStalledServerIsGivenUpOn) {
  // One second below one KiB/s stands for the shipped thirty.
  const CurlFetchOptions impatient{.low_speed_bytes_per_s = 1024, .low_speed_time_s = 1};
  server.answer("/updater.json", {.body = R"({"version": )", .stall = true});
  auto offer = make_updater({}, impatient)->check();
  ASSERT_FALSE(offer.ok());
  EXPECT_NE(offer.error().find("did not answer in time"), std::string::npos) << offer.error();

  serve_release("1.2.0", fixture("prehashed.minisig"), fixture(kReleaseFile));
  auto updater = make_updater({}, impatient);
  auto good = updater->check();
  ASSERT_TRUE(good.ok() && good.value().has_value());
  // The 500 bytes arrive before the stall, so a partly written staged file has to be cleaned up
  // for expect_untouched() to pass.
  server.answer(std::string("/releases/") + kReleaseFile,
                {.body = fixture(kReleaseFile).substr(0, 500), .stall = true});
  auto installed = updater->download_and_install(*good.value());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("did not answer in time"), std::string::npos) << installed.error();
  expect_untouched();
}

TEST_F(UpdaterHttps, ATricklingDownloadMeetsItsDeadline) {
  // Well above the low-speed limit, yet too slow for the deadline: one
  // second here, sixty plus one per 64 KiB when shipped.
  auto updater = make_updater({}, {.deadline_base_s = 1, .deadline_bytes_per_s = 1 << 30});
  // The same one-second deadline holds for this transfer, but the manifest is not trickled and
  // gets through.
  auto offer = updater->check();
  ASSERT_TRUE(offer.ok() && offer.value().has_value());
  // Dividing the size by 1 << 30 gives 0, so exactly the base second is allowed. The 40000 padding
  // bytes alone take about 2.4 s at 16384 bytes per second, which leaves a wide margin over the
  // deadline.
  server.answer(std::string("/releases/") + kReleaseFile,
                {.body = fixture(kReleaseFile) + std::string(40000, 'z'), .trickle_bytes_per_s = 16 * 1024});
  auto installed = updater->download_and_install(*offer.value());
  ASSERT_FALSE(installed.ok());
  EXPECT_NE(installed.error().find("did not finish in time"), std::string::npos) << installed.error();
  expect_untouched();
}

TEST_F(UpdaterHttps, ACancelledDownloadLeavesNoFileBehind) {
  auto updater = make_updater();
  auto offer = updater->check();
  ASSERT_TRUE(offer.ok() && offer.value().has_value());
  // The stall holds the download open after 1500 bytes, so it cannot complete before cancel() is
  // called.
  server.answer(std::string("/releases/") + kReleaseFile,
                {.body = fixture(kReleaseFile).substr(0, 1500), .stall = true});
  std::promise<void> first_bytes;
  // Progress is reported many times, and a second set_value on the same promise would throw. The
  // exchange lets just the first report with received bytes through.
  std::atomic<bool> told{false};
  std::promise<Result<void>> done;
  updater->download_and_install_async(
      *offer.value(),
      [&](std::uint64_t received, std::uint64_t) {
        if (received > 0 && !told.exchange(true)) first_bytes.set_value();
      },
      [&](Result<void> r) { done.set_value(std::move(r)); });
  // Cancelling before this point could hit a download that has not written anything yet, which
  // would prove nothing about cleaning up.
  first_bytes.get_future().get();
  // The staged file exists while the download runs.
  EXPECT_EQ(dir.names().size(), 2u);
  updater->cancel();
  auto installed = done.get_future().get();
  ASSERT_FALSE(installed.ok());
  // Compared for equality, so the fetcher's cancel text has to reach the caller without a prefix
  // or added detail.
  EXPECT_EQ(installed.error(), kUpdateCancelled);
  expect_untouched();

  // The next step is not cancelled by the last one's cancel.
  serve_release("1.2.0", fixture("prehashed.minisig"), fixture(kReleaseFile));
  // The offer from before the cancel is used again without a new check.
  std::promise<Result<void>> again;
  updater->download_and_install_async(*offer.value(), {}, [&](Result<void> r) { again.set_value(std::move(r)); });
  auto second = again.get_future().get();
  EXPECT_TRUE(second.ok()) << second.error();
}

TEST_F(UpdaterHttps, OnlyHttpsWithATrustedCertificateIsUsed) {
  // Plain HTTP is refused before any connection is made.
  CurlFetcher plain;
  // The empty control has neither a cancel flag nor a progress function, and the sink accepts
  // whatever it is given, so a failure can only come from the fetcher.
  auto r = plain.fetch("http://127.0.0.1:" + std::to_string(server.port()) + "/updater.json", 1024,
                       [](std::span<const std::uint8_t>) -> Result<void> { return {}; }, {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("only HTTPS"), std::string::npos) << r.error();
  // The server really listens on that port, so a count of zero shows that the address was refused
  // before a request went out.
  EXPECT_EQ(server.requests("/updater.json"), 0);
  // An endpoint set to plain HTTP turns updating off.
  auto updater = make_updater({.endpoint = "http://127.0.0.1/updater.json"});
  // The updater is still constructed and reports itself as disabled, instead of failing at the
  // first check.
  EXPECT_FALSE(updater->enabled());

  // A certificate from an authority that is not trusted.
  CurlFetcher distrustful({.ca_file = (testing::kUpdaterFixtures / "tls" / "untrusted-ca.pem").string()});
  // The server and address are the ones that work in the other cases; only the authority file
  // differs.
  r = distrustful.fetch(server.url("/updater.json"), 1024,
                        [](std::span<const std::uint8_t>) -> Result<void> { return {}; }, {});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST_F(UpdaterHttps, AMissingNetworkLibraryFailsTheCheckAndLeavesTheProgram) {
  // The library is opened at the first transfer; without it the check says so.
  auto updater = make_updater({}, {.library = "libzt-no-such-curl.so.4"});
  ASSERT_TRUE(updater->enabled());
  auto r = updater->check();
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("network library could not be loaded"), std::string::npos) << r.error();
  EXPECT_NE(r.error().find("libzt-no-such-curl.so.4"), std::string::npos) << r.error();
  EXPECT_EQ(server.requests("/updater.json"), 0);
  expect_untouched();
  // The real library still answers in the same run.
  EXPECT_TRUE(make_updater()->check().ok());
}

}  // namespace
}  // namespace zt
