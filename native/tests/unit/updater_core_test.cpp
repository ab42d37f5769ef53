// The updater's pure parts: release versions, the release manifest, minisign
// keys and signatures (fixtures made by Debian's minisign), where a program is
// installed, and the file steps of replacing the executable.
// Cases name only the fields that matter (designated initializers); the rest
// keep their defaults, which is what GCC's missing-initializer warning flags.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>

#include "core/minisign.h"
#include "core/release_version.h"
#include "core/self_replace.h"
#include "core/update_manifest.h"
#include "core/updater.h"
#include "updater_signing.h"
#include "updater_test_support.h"

namespace zt {
namespace {

using testing::fixture;
using testing::kReleaseFile;

// The accepted form is three numbers, then optionally a hyphen and identifiers separated by dots.
// A further hyphen belongs to its identifier, so 1.0.0-rc-1.x carries the identifiers `rc-1` and
// `x`.
TEST(ReleaseVersion, ParsesOnlyWellFormedVersions) {
  struct Row {
    const char* text;
    bool ok;
  } rows[] = {
      {"1.0.14", true},
      {"0.0.0", true},
      {"10.20.30-beta.2", true},
      {"1.0.0-rc-1.x", true},
      {"1.0", false},
      {"1.0.0.0", false},
      {"v1.0.0", false},
      {"01.0.0", false},    // leading zero
      {"1.0.0-01", false},  // leading zero in a numeric pre-release identifier
      {"1.0.0-", false},
      {"1.0.0-beta.", false},  // empty identifier
      {"1.0.0-be_ta", false},
      {"1.0.0+build.5", false},  // build metadata would compare equal to the release
      {" 1.0.0", false},
      {"1.-1.0", false},
      {"99999999999999999999.0.0", false},  // does not fit 64 bits
      {"", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parse_release_version(row.text).ok(), row.ok);
  }
}

// The three numbers decide first, from left to right, and the pre-release part matters only when
// they are equal. Its identifiers are then compared one by one: for beta.11 against beta.2 the
// first pair ties and 11 > 2 decides, while beta against alpha.9 is settled by the first pair.
TEST(ReleaseVersion, OffersOnlyStrictlyNewerVersions) {
  struct Row {
    const char* candidate;
    const char* running;
    bool newer;
  } rows[] = {
      {"1.0.15", "1.0.14", true},
      {"1.0.14", "1.0.14", false},
      {"1.0.13", "1.0.14", false},
      {"1.0.10", "1.0.9", true},  // numbers, not text
      {"2.0.0", "1.99.99", true},
      {"1.1.0", "1.0.99", true},
      {"1.0.14", "1.0.14-rc.1", true},  // a release is newer than its pre-releases
      {"1.0.14-rc.1", "1.0.14", false},
      {"1.0.15-rc.1", "1.0.14", true},
      {"1.0.0-beta.11", "1.0.0-beta.2", true},
      {"1.0.0-beta", "1.0.0-alpha.9", true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true},  // alphanumeric after numeric
      {"1.0.0-alpha.1", "1.0.0-alpha", true},       // the longer list, same prefix
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.candidate) + " vs " + row.running);
    auto r = is_newer_release(row.candidate, row.running);
    // "Not newer" is a successful result holding false, so an older candidate must still pass this
    // check.
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value(), row.newer);
  }
  // An unreadable version on either side is an error rather than false, so callers can tell it
  // from "up to date". The first call has a bad candidate, the second a bad running version.
  EXPECT_FALSE(is_newer_release("1.0", "1.0.0").ok());
  EXPECT_FALSE(is_newer_release("2.0.0", "dev").ok());
}

// Shows what the parser tolerates as well as what it reads. The windows entry has a number for its
// url and no signature, yet does no harm because linux-x86_64 was asked for; the unknown key
// `extra` is passed over.
TEST(ReleaseManifest, AcceptsAWellFormedManifest) {
  auto m = parse_release_manifest(
      R"({"version": "1.2.0", "notes": "Faster", "pub_date": "2026-12-01T10:00:00Z",
      "platforms": {"windows-x86_64": {"url": 1},
                    "linux-x86_64": {"url": "https://dl.example/r/zentile-1.2.0-linux-x86_64?x=1", "signature": "c2ln"}},
      "extra": true})",
      "linux-x86_64");
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m.value().version, "1.2.0");
  EXPECT_EQ(m.value().notes, "Faster");
  EXPECT_EQ(m.value().pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(m.value().url, "https://dl.example/r/zentile-1.2.0-linux-x86_64?x=1");
  EXPECT_EQ(m.value().signature, "c2ln");
  // The file name is the last part of the path, without the query `?x=1`.
  EXPECT_EQ(url_file_name(m.value().url), "zentile-1.2.0-linux-x86_64");
}

TEST(ReleaseManifest, RefusesMalformedManifestsWithAClearReason) {
  // A valid platform entry for the rows about top-level fields, so that the field under test is
  // the one thing wrong with the manifest.
  const std::string entry = R"("linux-x86_64": {"url": "https://dl.example/zentile", "signature": "c2ln"})";
  struct Row {
    std::string json;
    const char* error_part;
  } rows[] = {
      {"not json", "not valid JSON"},
      {"[1, 2]", "not a JSON object"},
      {R"({"platforms": {)" + entry + "}}", "no \"version\""},
      {R"({"version": 12, "platforms": {)" + entry + "}}", "\"version\" must be a string"},
      {R"({"version": "1.2.0", "notes": ["a"], "platforms": {)" + entry + "}}", "\"notes\" must be a string"},
      {R"({"version": "1.2.0", "pub_date": 5, "platforms": {)" + entry + "}}", "\"pub_date\" must be a string"},
      {R"({"version": "1.2.0"})", "no \"platforms\""},
      {R"({"version": "1.2.0", "platforms": []})", "\"platforms\" must be an object"},
      {R"({"version": "1.2.0", "platforms": {"darwin-aarch64": {"url": "https://a/b", "signature": "c2ln"}}})",
       "offers nothing for linux-x86_64"},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": "https://a/b"}})", "must be an object"},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"signature": "c2ln"}}})", "no \"url\""},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "http://dl.example/zentile", "signature": "c2ln"}}})",
       "must use HTTPS"},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://dl.example/", "signature": "c2ln"}}})",
       "names no file"},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://dl.example/z"}}})", "no \"signature\""},
      {R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": "https://dl.example/z", "signature": ""}}})",
       "signature is empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.json);
    auto m = parse_release_manifest(row.json, "linux-x86_64");
    ASSERT_FALSE(m.ok());
    // Matches a fragment, leaving the rest of the message free to change; a missing field and one
    // of the wrong type still need different wording.
    EXPECT_NE(m.error().find(row.error_part), std::string::npos) << m.error();
  }
}

TEST(MinisignKey, ReadsTheKeyInEachOfItsForms) {
  const std::string file = fixture("test.pub");
  // Takes the key line that follows the comment line. Its 56 Base64 characters decode to 42 bytes:
  // a 2-byte algorithm, an 8-byte key id and a 32-byte Ed25519 key. The bad row that keeps 52
  // characters decodes to 39 bytes, which is well-formed Base64 of the wrong length.
  const std::string line = file.substr(file.find('\n') + 1, 56);
  const std::string config_form = testing::test_public_key();
  ASSERT_EQ(config_form.size(), 152u);
  // The three forms must lead to the same key id, so it makes no difference which one a
  // configuration holds.
  for (const std::string& text : {file, line, config_form}) {
    auto key = minisign::parse_public_key(text);
    ASSERT_TRUE(key.ok()) << key.error();
    EXPECT_EQ(minisign::key_id_hex(key.value().key_id), "4A4DF39CD69FFEA3");
  }
  struct Row {
    std::string text;
    const char* error_part;
  } bad[] = {
      {"", "no public key"},
      {"RWSj/p/WnPNNSnjAjM954j2KaQN+BtDyZm1Wx+x8uA8F3zqQDZBYHve!", "not valid Base64"},
      {line.substr(0, 52), "neither a minisign key"},  // valid Base64, too short
      {testing::base64("hello there"), "neither a minisign key"},
      {"untrusted comment: x\n", "two lines"},
  };
  for (const auto& row : bad) {
    SCOPED_TRACE(row.text);
    auto key = minisign::parse_public_key(row.text);
    ASSERT_FALSE(key.ok());
    EXPECT_NE(key.error().find(row.error_part), std::string::npos) << key.error();
  }
}

// Replaces the first occurrence of `from` in `text`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  auto at = text.find(from);
  // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so need a
  // void function. The test is marked failed and goes on with the text unchanged; the `if` below
  // keeps npos from reaching replace, which would throw.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Changes one Base64 character of line `line_no` (0-based) of a .minisig text,
// which flips bits of one decoded byte.
std::string flip_in_line(const std::string& minisig, int line_no, std::size_t column) {
  std::string out = minisig;
  std::size_t at = 0;
  for (int i = 0; i < line_no; ++i) at = out.find('\n', at) + 1;
  char& c = out[at + column];
  // The character always changes and stays within the Base64 alphabet, so decoding still works and
  // the failure has to come from the signature check.
  c = c == 'A' ? 'B' : 'A';
  return out;
}

// Each row is run through the same chain of checks, and the expected fragment tells which link has
// to refuse it. Rows signed with the test key or taken from fixtures are intact signatures that
// speak for something else, so they get past the cryptographic check of the comment and must be
// stopped by what the comment says.
TEST(MinisignSignature, VerifiesOnlyIntactSignaturesOfTheRightKeyAndRelease) {
  const std::string content = fixture(kReleaseFile);
  const std::string prehashed = fixture("prehashed.minisig");

  struct Row {
    const char* name;
    std::string minisig;     // the .minisig text
    std::string content;     // what is checked against it
    const char* error_part;  // nullptr: the whole check passes
  } rows[] = {
      {"prehashed", prehashed, content, nullptr},
      {"signed here with the test key",
       testing::sign_with_test_key(content, testing::release_comment(kReleaseFile, "1.2.0")), content, nullptr},
      // The label is signed by nothing: relabelled, the signature would vouch
      // for a 64-byte file made of the release's digest.
      {"prehashed relabelled as legacy, over the digest", testing::relabelled_as_legacy(prehashed),
       testing::blake2b_512(content), "legacy"},
      // Another platform's build, correctly signed, offered for this one.
      {"another platform's file",
       testing::sign_with_test_key(content, testing::release_comment("zentile-1.2.0-linux-aarch64", "1.2.0")), content,
       "is for the file zentile-1.2.0-linux-aarch64, not for zentile-1.2.0-linux-x86_64"},
      // The global signature covers the file signature too.
      {"flipped byte in the file signature", flip_in_line(prehashed, 1, 30), content,
       "trusted comment does not verify"},
      {"flipped byte in the global signature", flip_in_line(prehashed, 3, 10), content,
       "trusted comment does not verify"},
      {"flipped byte in the file", prehashed, replaced(content, "1.2.0", "1.2.1"), "does not match its signature"},
      {"made with another key", fixture("other-key.minisig"), content, "not with the trusted key"},
      {"tampered trusted comment", replaced(prehashed, "version:1.2.0", "version:1.3.0"), content,
       "trusted comment does not verify"},
      {"comment naming another version", fixture("other-version.minisig"), content,
       "is for version 1.1.0, not for 1.2.0"},
      {"comment naming another file", fixture("other-file.minisig"), content,
       "is for the file zentile-1.1.0-linux-x86_64"},
      {"comment without version and file", fixture("plain-comment.minisig"), content, "does not name the release"},
      {"bad Base64 in the signature line", replaced(prehashed, "RUSj", "RU$j"), content, "not valid Base64"},
      {"truncated", prehashed.substr(0, prehashed.find("trusted comment:")), content, "not a minisign signature file"},
      {"unknown algorithm", replaced(prehashed, "\nRUSj", "\nRVSj"), content, "unknown algorithm"},
  };
  const auto key = minisign::parse_public_key(testing::test_public_key()).value();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The manifest carries the Base64 of the whole .minisig text.
    auto sig = minisign::parse_signature_base64(testing::base64(row.minisig));
    // Stays empty when all four steps pass, which is what the rows with a null error_part expect.
    std::string error;
    // The order matters. The trusted comment is verified before check_signed_release relies on the
    // version and file it names, and the content comes last. Only the first failure is kept: a
    // changed byte in the content passes three steps and is refused by the fourth, while a changed
    // version in the comment is already refused by the second.
    if (!sig) {
      error = sig.error();
    } else if (auto c = minisign::verify_trusted_comment(key, sig.value()); !c) {
      error = c.error();
    } else if (auto r = check_signed_release(sig.value(), "1.2.0", "linux-x86_64"); !r) {
      error = r.error();
    } else if (auto v = minisign::verify(
                   key, sig.value(),
                   std::span(reinterpret_cast<const std::uint8_t*>(row.content.data()), row.content.size()));
               !v) {
      error = v.error();
    }
    // Compares with "" instead of testing a flag, so a failure prints the error that was returned.
    if (row.error_part == nullptr) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(row.error_part), std::string::npos) << "got: " << error;
    }
  }
  // Covers the outer Base64 layer; the "bad Base64" row above damages the signature line inside
  // it.
  EXPECT_FALSE(minisign::parse_signature_base64("not base64!").ok());

  // Another key's signature relabelled with the trusted key's id.
  auto relabelled = minisign::parse_signature(fixture("other-key.minisig"));
  ASSERT_TRUE(relabelled.ok());
  // With the ids now equal, a comparison of ids can no longer tell the keys apart, so the refusal
  // must come from the signature itself.
  relabelled.value().key_id = key.key_id;
  auto c = minisign::verify_trusted_comment(key, relabelled.value());
  ASSERT_FALSE(c.ok());
  EXPECT_NE(c.error().find("trusted comment does not verify"), std::string::npos);
}

// Feeding the file in pieces must give the same verdict as handing it over whole, since the hash
// of a prehashed signature does not depend on where the pieces are cut.
TEST(MinisignSignature, StreamedCheckEqualsTheWholeCheck) {
  const std::string content = fixture(kReleaseFile);
  const auto key = minisign::parse_public_key(fixture("test.pub")).value();
  auto sig = minisign::parse_signature(fixture("prehashed.minisig"));
  ASSERT_TRUE(sig.ok()) << sig.error();
  minisign::Verifier v(key, sig.value());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  for (std::size_t at = 0; at < content.size(); at += 700) {
    // The last piece is whatever remains: 1500 bytes would go in as 700, 700 and 100. Without the
    // min, the span would run past the end of the content.
    v.update(std::span(bytes + at, std::min<std::size_t>(700, content.size() - at)));
  }
  EXPECT_TRUE(v.finish().ok());
}

// The name joins program, version and platform with hyphens, and a pre-release such as rc.1 is
// kept as written. The signature rows above expect this same name in their errors, so changing the
// pattern breaks the match with files that are already signed.
TEST(ReleaseFileName, IsWhatTheSigningScriptWrites) {
  EXPECT_EQ(release_file_name("1.2.0", "linux-x86_64"), kReleaseFile);
  EXPECT_EQ(release_file_name("2.0.0-rc.1", "linux-aarch64"), "zentile-2.0.0-rc.1-linux-aarch64");
}

// Two conditions must both hold: the file is writable and it lies outside the system folders.
// Write access does not rescue a path under /usr or /opt, and a home path without it counts as a
// system install. `/home/../usr/bin/zentile` shows that `..` is resolved before the folder is
// judged. Writability is passed in, so the rows do not depend on who runs the tests.
TEST(InstallKind, OnlyAWritablePerUserCopyUpdatesItself) {
  struct Row {
    const char* path;
    bool writable;
    InstallKind kind;
  } rows[] = {
      {"/home/ana/.local/lib/zentile/zentile", true, InstallKind::kPerUser},
      {"/home/ana/src/zentile/build/release/zentile", true, InstallKind::kPerUser},
      {"/home/ana/.local/lib/zentile/zentile", false, InstallKind::kSystem},
      {"/usr/bin/zentile", true, InstallKind::kSystem},  // root can write there; still dpkg's
      {"/usr/local/bin/zentile", true, InstallKind::kSystem},
      {"/opt/zentile/zentile", true, InstallKind::kSystem},
      {"/home/../usr/bin/zentile", true, InstallKind::kSystem},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(classify_install(row.path, row.writable), row.kind);
  }
}

TEST(StagedExecutable, CommitReplacesAtomicallyAndKeepsTheOldOne) {
  testing::ScratchDir dir;
  const auto exe = dir.path() / "zentile";
  testing::write_text(exe, "old program");
  ::chmod(exe.c_str(), 0750);
  // An earlier kept copy is already there, so commit has to replace it with the program it is
  // about to retire instead of failing or keeping the older one.
  testing::write_text(dir.path() / "zentile.old", "older program");
  {
    auto staged = StagedExecutable::create(exe);
    ASSERT_TRUE(staged.ok()) << staged.error();
    // The new file is staged in the program's own folder because rename is atomic only within one
    // file system and fails across two.
    EXPECT_EQ(staged.value().temp_path().parent_path(), dir.path());
    const std::string text = "new program";
    ASSERT_TRUE(staged.value().write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).ok());
    EXPECT_EQ(testing::read_text(exe), "old program");  // untouched until commit
    auto r = staged.value().commit();
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Read after the block has ended, so the destructor of the committed object has run and must not
  // have removed the new program.
  EXPECT_EQ(testing::read_text(exe), "new program");
  EXPECT_EQ(testing::read_text(dir.path() / "zentile.old"), "old program");
  struct stat st {};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // 0750 is the mode given to the old program, so the replacement must take it over and not some
  // default. The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0750u);
  // The exact list also proves that no staged file is left over.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"zentile", "zentile.old"}));
}

TEST(StagedExecutable, AnUncommittedFileLeavesNothingBehind) {
  testing::ScratchDir dir;
  const auto exe = dir.path() / "zentile";
  testing::write_text(exe, "old program");
  {
    auto staged = StagedExecutable::create(exe);
    ASSERT_TRUE(staged.ok());
    // Makes sure there was a file to clean up; without this the checks after the block would pass
    // even if nothing had been staged.
    ASSERT_TRUE(std::filesystem::exists(staged.value().temp_path()));
  }
  EXPECT_EQ(testing::read_text(exe), "old program");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"zentile"});
  // There must be a program to replace: staging for a path that does not exist fails at once.
  EXPECT_FALSE(StagedExecutable::create(dir.path() / "missing").ok());
}

// Serves fixed answers and counts requests.
class TableFetcher : public Fetcher {
 public:
  // Looked up by the exact URL; an address not listed here gives the error "not found".
  std::map<std::string, std::string> answers;
  int requests = 0;
  // The size limit and the control argument are ignored. The whole answer goes to the sink in one
  // call, and the sink's own result is returned, so a refusal by the receiver comes back as the
  // fetch's error.
  Result<void> fetch(const std::string& url, std::size_t, const ByteSink& sink, const FetchControl&) override {
    // Counted before the lookup, so requests for unknown addresses show up too.
    ++requests;
    auto it = answers.find(url);
    if (it == answers.end()) return make_error("not found");
    return sink(std::span(reinterpret_cast<const std::uint8_t*>(it->second.data()), it->second.size()));
  }
};

// A disabled updater must refuse at both entry points. check() reports success with no offer,
// whereas download_and_install() is an error, and neither may reach the fetcher.
TEST(Updater, WithoutAUsableKeyOrOnASystemInstallNothingIsFetchedOrInstalled) {
  testing::ScratchDir dir;
  testing::write_text(dir.path() / "zentile", "old program");
  struct Row {
    const char* name;
    std::string key;
    std::filesystem::path exe;
    const char* reason_part;
  } rows[] = {
      {"no key", "", dir.path() / "zentile", "no update-signing key"},
      {"bad key", "RWQ-not-a-key", dir.path() / "zentile", "key is unusable"},
      {"system install", testing::test_public_key(), "/usr/bin/zentile", "system install"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto fetcher = std::make_unique<TableFetcher>();
    // Taken before ownership moves into the updater. The pointer is good for as long as the
    // updater lives, which here is the rest of the loop body.
    auto* f = fetcher.get();
    Updater updater({.endpoint = "https://updates.example/updater.json",
                     .public_key = row.key,
                     .running_version = "1.0.14",
                     .executable = row.exe},
                    std::move(fetcher));
    EXPECT_FALSE(updater.enabled());
    EXPECT_NE(updater.disabled_reason().find(row.reason_part), std::string::npos) << updater.disabled_reason();
    auto offer = updater.check();
    ASSERT_TRUE(offer.ok());
    EXPECT_FALSE(offer.value().has_value());
    // Built by hand, without going through check(), to show that download_and_install tests for
    // itself whether updating is enabled.
    UpdateOffer forged;
    forged.version = forged.manifest.version = "9.0.0";
    forged.manifest.url = "https://updates.example/zentile";
    EXPECT_FALSE(updater.download_and_install(forged).ok());
    // Covers both calls above: the counter would also have risen for a failed request.
    EXPECT_EQ(f->requests, 0);
  }
  EXPECT_EQ(testing::read_text(dir.path() / "zentile"), "old program");
}

// An updater over a TableFetcher that serves the signed 1.2.0 release, for a
// stand-in program in a scratch folder.
struct TableUpdate {
  // Must be declared before `exe`, whose initializer uses it; members are initialized in the order
  // of declaration.
  testing::ScratchDir dir;
  std::filesystem::path exe = dir.path() / "zentile";
  // Not owned. Null until make() is called, then valid only while the returned Updater lives.
  TableFetcher* fetcher = nullptr;

  TableUpdate() { testing::write_text(exe, "old program"); }

  // Call this after preparing the folder, since creating the updater is what cleans up leftovers
  // and marks the program that "started". The running version 1.0.14 is older than the served
  // 1.2.0, so check() has something to offer.
  std::unique_ptr<Updater> make() {
    auto f = std::make_unique<TableFetcher>();
    fetcher = f.get();
    const std::string url = std::string("https://updates.example/") + kReleaseFile;
    f->answers["https://updates.example/updater.json"] =
        R"({"version": "1.2.0", "platforms": {"linux-x86_64": {"url": ")" + url + R"(", "signature": ")" +
        testing::base64(fixture("prehashed.minisig")) + R"("}}})";
    // These are the bytes that the signature in the manifest was made for, so an undisturbed
    // install passes verification.
    f->answers[url] = fixture(kReleaseFile);
    return std::make_unique<Updater>(UpdaterOptions{.endpoint = "https://updates.example/updater.json",
                                                    .public_key = testing::test_public_key(),
                                                    .running_version = "1.0.14",
                                                    .executable = exe,
                                                    .platform = "linux-x86_64"},
                                     std::move(f));
  }
};

TEST(Updater, AtStartTheStagedFilesOfAnUnfinishedInstallAreRemoved) {
  TableUpdate t;
  // The first two names are staged files and must go. The others are near misses: one shares the
  // prefix but has a different ending, one is the kept rollback copy, and one belongs to a program
  // with another name. Matching by prefix alone would delete the notes file.
  for (const char* name : {".zentile.update-a1B2c3", "zentile.old-new", ".zentile.update-notes.txt", "zentile.old",
                           ".other.update-a1B2c3"}) {
    testing::write_text(t.dir.path() / name, "left over");
  }
  auto updater = t.make();
  ASSERT_TRUE(updater->enabled()) << updater->disabled_reason();
  auto removed = updater->removed_leftovers();
  // Sorted first because a folder listing comes in no fixed order.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{".zentile.update-a1B2c3", "zentile.old-new"}));
  // Only what an install of this program stages; the kept copy stays.
  EXPECT_EQ(t.dir.names(),
            (std::vector<std::string>{".other.update-a1B2c3", ".zentile.update-notes.txt", "zentile", "zentile.old"}));
}

// Both ways of changing the program must be noticed: the rename puts a different file under the
// name, the rewrite changes the contents at the same path. Installing anyway would overwrite a
// copy that somebody put there on purpose.
TEST(Updater, InstallsOnlyOverTheProgramThatStarted) {
  struct Row {
    const char* name;
    // What happens to the program's file between the start and the install.
    std::function<void(const std::filesystem::path& exe)> meanwhile;
  } rows[] = {
      {"a newer copy renamed into place",
       [](const std::filesystem::path& exe) {
         testing::write_text(exe.string() + ".tmp", "a copy put there by hand");
         std::filesystem::rename(exe.string() + ".tmp", exe);
       }},
      {"rewritten in place",
       [](const std::filesystem::path& exe) { testing::write_text(exe, "a copy put there by hand"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TableUpdate t;
    auto updater = t.make();
    auto offer = updater->check();
    ASSERT_TRUE(offer.ok() && offer.value().has_value());
    // Has to come after make(), so that the program changes once the updater has started, and
    // before the install that must notice it.
    row.meanwhile(t.exe);
    auto installed = updater->download_and_install(*offer.value());
    ASSERT_FALSE(installed.ok());
    EXPECT_NE(installed.error().find("no longer the one that is running"), std::string::npos) << installed.error();
    EXPECT_EQ(testing::read_text(t.exe), "a copy put there by hand");
    // The refusal leaves neither a staged file nor a `zentile.old` behind.
    EXPECT_EQ(t.dir.names(), std::vector<std::string>{"zentile"});
  }
}

// A second install would retire the freshly installed 1.2.0 into `zentile.old` and so lose the
// program that is still running, the one a rollback needs. The updater therefore refuses the same
// offer after it has succeeded once.
TEST(Updater, ASecondInstallInOneRunKeepsTheRollbackCopy) {
  TableUpdate t;
  auto updater = t.make();
  auto offer = updater->check();
  ASSERT_TRUE(offer.ok() && offer.value().has_value());
  auto first = updater->download_and_install(*offer.value());
  ASSERT_TRUE(first.ok()) << first.error();
  // Remembered after the first install, so the later comparison counts only what the second
  // attempt requests.
  const int requests = t.fetcher->requests;
  auto second = updater->download_and_install(*offer.value());
  ASSERT_FALSE(second.ok());
  EXPECT_NE(second.error().find("already installed"), std::string::npos) << second.error();
  EXPECT_EQ(t.fetcher->requests, requests);  // nothing downloaded
  EXPECT_EQ(testing::read_text(t.exe), fixture(kReleaseFile));
  // Still the program from before the first install, not the 1.2.0 that replaced it.
  EXPECT_EQ(testing::read_text(t.dir.path() / "zentile.old"), "old program");
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"zentile", "zentile.old"}));
}

}  // namespace
}  // namespace zt
