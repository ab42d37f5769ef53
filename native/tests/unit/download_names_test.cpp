// Names of downloaded files: safe, numbered, and short enough for the file
// system without losing their type or splitting a character.
#include "core/download_names.h"

#include <gtest/gtest.h>

#include <set>

#include "core/utf8.h"

namespace zt {
namespace {

std::string rep(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(DownloadNames, NumbersAndShortensKeepingTheExtension) {
  struct Row {
    const char* why;
    std::string suggested;
    int n;
    std::size_t max;
    std::string expected;
  };
  const std::string a300 = rep("a", 296) + ".pdf";
  const Row rows[] = {
      {"a short name is kept", "informe.pdf", 0, 255, "informe.pdf"},
      {"the number goes before the extension", "informe.pdf", 2, 255, "informe (2).pdf"},
      {"no extension", "README", 1, 255, "README (1)"},
      {"a leading dot is no extension", ".bashrc", 1, 255, ".bashrc (1)"},
      {"empty, . and .. are named download", "", 0, 255, "download"},
      {"", "..", 3, 255, "download (3)"},
      {"a slash never names a folder", "a/b.txt", 0, 255, "a_b.txt"},
      {"exactly the limit is kept", rep("b", 251) + ".txt", 0, 255, rep("b", 251) + ".txt"},
      {"300 bytes lose the end of the stem", a300, 0, 255, rep("a", 251) + ".pdf"},
      {"the number still fits", a300, 12, 255, rep("a", 246) + " (12).pdf"},
      // "é" is two bytes: the stem's budget of 251 bytes ends inside the
      // 126th, which goes whole.
      {"never inside a character", rep("é", 150) + ".txt", 0, 255, rep("é", 125) + ".txt"},
      {"four-byte characters", rep("🙂", 70) + ".mp3", 0, 255, rep("🙂", 62) + ".mp3"},
      {"an overlong extension is part of the name", "x." + rep("e", 300), 0, 255, "x." + rep("e", 253)},
      {"a small bound", "abcdef.txt", 1, 12, "abcd (1).txt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.why) + " / " + r.suggested.substr(0, 40));
    const std::string got = download_file_name(r.suggested, r.n, r.max);
    EXPECT_EQ(got, r.expected);
    EXPECT_LE(got.size(), r.max);
    EXPECT_TRUE(is_valid_utf8(got));
  }
}

TEST(DownloadNames, NamesThatAreNotUtf8AreCutByBytes) {
  const std::string raw = rep("\xff", 300) + ".bin";
  const std::string got = download_file_name(raw, 0);
  EXPECT_EQ(got, rep("\xff", 251) + ".bin");
  // A continuation byte run longer than any character: cut where the bound says.
  const std::string tail = rep("\x80", 300);
  EXPECT_EQ(download_file_name(tail, 0).size(), 255u);
}

TEST(DownloadNames, EveryNumberedCandidateOfALongNameIsDistinctAndFits) {
  const std::string name = rep("ñ", 200) + ".tar.gz";
  std::set<std::string> seen;
  for (int n = 0; n < 120; ++n) {
    const std::string c = download_file_name(name, n);
    ASSERT_LE(c.size(), kMaxFileNameBytes);
    ASSERT_TRUE(c.ends_with(".gz")) << c;
    ASSERT_TRUE(is_valid_utf8(c));
    ASSERT_TRUE(seen.insert(c).second) << c;
  }
}

}  // namespace
}  // namespace zt
