/*
 * Checks what the host serves to its window and how it is configured: script nonces, the content
 * policy, Brotli-packed files and MIME types. Packed input is made at run time by compress(), then
 * read back through ShellFiles and build_config. The last test reads files from the source tree
 * and compares their copied version and port with the host's constants.
 */
#include "core/config.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "core/version.h"

namespace zt {
namespace {

// n goes in as the room available and comes out as the number of bytes written, so the final
// resize drops the unused tail.
std::vector<std::uint8_t> compress(const std::string& s) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(s.size()) + 16);
  std::size_t n = out.size();
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so works only
  // in void functions.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, s.size(),
                                    reinterpret_cast<const std::uint8_t*>(s.data()), &n, out.data()));
  out.resize(n);
  return out;
}

TEST(Config, ScriptNonceGoesOnEveryScriptTag) {
  // Holds two real script tags, with and without attributes, among near misses: a closing tag, a
  // longer tag name and noscript. The nonce goes in as the first attribute.
  const std::string html =
      "<head><script type=\"module\" src=\"modules/main.js\"></script>\n"
      "<script>\n</script><scripts-not-a-tag></scripts-not-a-tag><noscript></noscript></head>";
  EXPECT_EQ(add_script_nonce(html, "N0nce"),
            "<head><script nonce=\"N0nce\" type=\"module\" src=\"modules/main.js\"></script>\n"
            "<script nonce=\"N0nce\">\n</script><scripts-not-a-tag></scripts-not-a-tag><noscript></noscript></head>");
  EXPECT_EQ(add_script_nonce("no scripts", "x"), "no scripts");
}

TEST(Config, NoncesAreFreshAndPolicyCarriesThem) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string n = make_nonce();
    EXPECT_EQ(n.size(), 24u);
    seen.insert(n);
  }
  // A set drops duplicates, so one repeated nonce would leave fewer than 50 entries.
  EXPECT_EQ(seen.size(), 50u);

  AppConfig config;
  std::string csp = content_security_policy(config, "abc", kBridgePort);
  EXPECT_NE(csp.find("script-src 'self' 'nonce-abc';"), std::string::npos) << csp;
  for (const char* part : {"default-src 'self'", "object-src 'none'", "base-uri 'self'", "form-action 'self'",
                           "img-src 'self' data: https:", "connect-src 'self' http://127.0.0.1:14233",
                           "style-src 'self' 'unsafe-inline' https://", "font-src 'self' https://"}) {
    EXPECT_NE(csp.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(csp.find("unsafe-eval"), std::string::npos);
  // The bridge of the run, wherever it listens; none when it does not.
  EXPECT_NE(content_security_policy(config, "abc", 40001).find("connect-src 'self' http://127.0.0.1:40001;"),
            std::string::npos);
  // The semicolon straight after 'self' is what proves that no bridge address follows.
  EXPECT_NE(content_security_policy(config, "abc", 0).find("connect-src 'self';"), std::string::npos);
}

TEST(Config, EmbeddedFilesDecompressAndDamageIsAnError) {
  const std::string index = "<html>index</html>", js = std::string(5000, 'j');
  auto ci = compress(index), cj = compress(js);
  // Half of a valid stream, listed below with its full unpacked size, so reading it runs out of
  // input.
  std::vector<std::uint8_t> broken = cj;
  broken.resize(broken.size() / 2);
  // The entries point into the vectors above, which must neither be resized nor go away while the
  // table is in use.
  const EmbeddedFile files[] = {{"broken.js", broken.data(), broken.size(), js.size()},
                                {"index.html", ci.data(), ci.size(), index.size()},
                                {"modules/main.js", cj.data(), cj.size(), js.size()}};
  ShellFiles table(files);
  EXPECT_EQ(table.read("index.html").value(), index);
  EXPECT_EQ(table.read("modules/main.js").value(), js);
  EXPECT_FALSE(table.read("modules/none.js").ok());
  EXPECT_FALSE(table.read("broken.js").ok());

  std::vector<std::uint8_t> icon(32 * 32 * 4);
  // Succeeds although broken.js is in the list: that damage shows when the file is read, not when
  // the configuration is built.
  auto config = build_config(files, icon);
  ASSERT_TRUE(config.ok()) << config.error();
  EXPECT_EQ(config.value().version, kVersion);
  EXPECT_EQ(config.value().identifier, "com.zentile.app");
  EXPECT_EQ(config.value().main_window.title, "Zentile");
  EXPECT_EQ(config.value().main_window.width, 800);
  EXPECT_EQ(config.value().main_window.height, 600);

  // Skipping two entries leaves only modules/main.js.
  EXPECT_FALSE(build_config(std::span(files).subspan(2), icon).ok()) << "no index.html";
  // Takes the icon from 4096 bytes, which is 32 x 32 pixels of 4 bytes, to 4095.
  icon.pop_back();
  EXPECT_FALSE(build_config(files, icon).ok()) << "icon of the wrong size";
}

// Only the extension matters, not the folder; an unknown one gets the generic binary type.
TEST(Config, MimeTypes) {
  EXPECT_EQ(mime_type_for("index.html"), "text/html");
  EXPECT_EQ(mime_type_for("modules/main.js"), "text/javascript");
  EXPECT_EQ(mime_type_for("styles.css"), "text/css");
  EXPECT_EQ(mime_type_for("assets/logo.png"), "image/png");
  EXPECT_EQ(mime_type_for("assets/logo.svg"), "image/svg+xml");
  EXPECT_EQ(mime_type_for("x.unknown"), "application/octet-stream");
}

// A file that cannot be opened gives an empty string, not an error, so callers have to check what
// they read.
std::string read_source(const std::string& path) {
  std::ifstream in(std::string(ZT_SOURCE_DIR) + "/" + path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files that cannot read the host's constants carry copies; these must match.
TEST(Config, CopiesOfSharedConstantsMatchTheHost) {
  // The npm package and the browser extension are released with the application.
  for (const char* file : {"package.json", "extension/manifest.json"}) {
    nlohmann::json j = nlohmann::json::parse(read_source(file), nullptr, false);
    ASSERT_TRUE(j.is_object()) << file;
    EXPECT_EQ(j.value("version", ""), kVersion) << file;
  }
  // The extension posts its tabs to the application's fixed bridge port.
  const std::string destino = read_source("extension/destino.js");
  std::smatch m;
  // m keeps iterators into destino, so the text must stay in a named string while the captured
  // port is read.
  ASSERT_TRUE(std::regex_search(destino, m, std::regex(R"(DESTINO = 'http://127\.0\.0\.1:(\d+)/tabs')"))) << destino;
  EXPECT_EQ(std::stoi(m[1].str()), kBridgePort);
}

}  // namespace
}  // namespace zt
