// The download events' payloads: one JSON object each, whatever the path
// and address hold.
#include "core/hook_payloads.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zt {
namespace {

using nlohmann::json;

// Each payload is parsed back and compared as a whole object, so a lost, altered or additional
// field fails. Parsing also throws on text that is not valid JSON, such as a path whose quote was
// not escaped.
TEST(HookPayloads, DownloadFieldsSurviveEveryCharacter) {
  struct Row {
    const char* why;
    std::string path, url, label;
  };
  const Row rows[] = {
      {"separators of the old joined form", "/home/u/Downloads/a;b.txt", "https://x.test/get?a=1;b=2", "wv-1__t1"},
      {"quotes, backslashes and a new line", "/tmp/\"q\"\\n\n.txt", "https://x.test/\"", "wv-2"},
      {"an address that could not be read is empty", "/tmp/f", "", "wv-3__t9"},
      {"non-ASCII names", "/home/ü/Descargas/résumé ✓.pdf", "https://ex.test/ñ", "wv-4"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.why);
    json started = json::parse(download_started_payload(r.path, r.url, r.label, false));
    // A braced list whose items are all pairs starting with a string becomes a JSON object, not an
    // array.
    EXPECT_EQ(started, (json{{"ruta", r.path}, {"url", r.url}, {"label", r.label}, {"documento", false}}));
    json popup = json::parse(popup_payload(r.url, r.label, true));
    EXPECT_EQ(popup, (json{{"url", r.url}, {"label", r.label}, {"gesto", true}}));
    json state = json::parse(download_state_payload(r.path, "completada"));
    EXPECT_EQ(state, (json{{"ruta", r.path}, {"estado", "completada"}}));
  }
}

TEST(HookPayloads, BytesThatAreNotUtf8BecomeReplacementCharactersInsteadOfFailing) {
  const std::string path = std::string("/tmp/bad\xff") + "name";
  json started = json::parse(download_started_payload(path, "https://x.test/", "wv-1", true));
  // The byte 0xFF cannot occur in UTF-8; it comes back as the three bytes EF BF BD, which are
  // U+FFFD, and the text around it is kept.
  EXPECT_EQ(started["ruta"], "/tmp/bad\xEF\xBF\xBDname");
}

}  // namespace
}  // namespace zt
