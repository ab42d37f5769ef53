// Shared by the updater tests: the committed fixtures and a scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zt::testing {

// The macro is not defined in this header and has to be supplied by the build as a path.
inline const std::filesystem::path kUpdaterFixtures = ZT_UPDATER_FIXTURES;
// The stand-in release file every fixture signature is about.
inline constexpr const char* kReleaseFile = "zentile-1.2.0-linux-x86_64";

// Binary mode keeps the bytes exact, which the signature and byte-for-byte checks need. An
// unreadable file records a test failure and yields an empty string; the caller carries on.
inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string fixture(const std::string& name) { return read_text(kUpdaterFixtures / name); }

// Standard Base64 with padding and no line breaks. Three bytes become four characters of six bits
// each, so "Man" gives "TWFu".
inline std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the casts, a byte from 0x80 up would be sign-extended where char is signed and would
    // spoil the bits above it.
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  // One or two bytes are left over. The single byte "M" (77) gives the indexes 19 and 16 and two
  // pads, "TQ==", while two bytes give three characters and one pad.
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// The test key in the configuration's form: the key file as one Base64 line.
inline std::string test_public_key() { return base64(fixture("test.pub")); }

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zt-updater-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so the pattern must be a writable string. The
    // path is copied out before it goes away.
    m_path = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_path, ec);
  }
  const std::filesystem::path& path() const { return m_path; }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_path)) {
      out.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting is what lets cases compare with a fixed
    // list.
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace zt::testing
