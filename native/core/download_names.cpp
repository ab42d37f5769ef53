#include "core/download_names.h"

namespace zt {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first `bytes` bytes of `text`, shortened further so that no multi-byte
// character is split. Bytes that are not UTF-8 are cut anywhere.
std::string_view cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  // At most three continuation bytes follow a lead byte.
  for (int i = 0; i < 3 && end > 0 && is_continuation(text[end]); ++i) --end;
  if (end > 0 && is_continuation(text[end])) end = bytes;  // no lead byte near: not UTF-8 here
  return text.substr(0, end);
}

}  // namespace

std::string download_file_name(std::string_view suggested, int n, std::size_t max_bytes) {
  std::string name(suggested.empty() ? std::string_view("download") : suggested);
  for (char& c : name) {
    if (c == '/' || c == '\0') c = '_';
  }
  if (name == "." || name == "..") name = "download";

  std::string_view whole = name, stem = whole, ext;
  if (auto dot = whole.rfind('.');
      dot != std::string_view::npos && dot > 0 && whole.size() - dot <= kMaxExtensionBytes) {
    stem = whole.substr(0, dot);
    ext = whole.substr(dot);
  }
  const std::string number = n == 0 ? std::string() : " (" + std::to_string(n) + ")";
  const std::size_t tail = number.size() + ext.size();
  if (stem.size() + tail <= max_bytes) return std::string(stem) + number + std::string(ext);
  if (tail >= max_bytes) return std::string(cut_utf8(whole, max_bytes));  // a bound too small to keep anything whole
  return std::string(cut_utf8(stem, max_bytes - tail)) + number + std::string(ext);
}

}  // namespace zt
