/*
 * Decodes UTF-8 strictly and trims Unicode white space. Validation, decoding and trimming all step
 * through the text with decode_one, whose answer of 0 marks malformed input. The first two fail on
 * it, while trimming merely stops there and keeps the bytes.
 */
#include "core/utf8.h"

#include <cstdint>

namespace zt {

namespace {

// Decodes one character at `i`; answers its length, or 0 when malformed.
std::size_t decode_one(std::string_view s, std::size_t i, char32_t& out) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  std::uint8_t c0 = b(0);
  if (c0 < 0x80) {
    out = c0;
    return 1;
  }
  std::size_t len;
  char32_t cp;
  // The smallest value that needs this length. A lower result is an overlong form: C0 80 decodes
  // to 0, below 0x80, and is refused.
  char32_t min;
  if ((c0 & 0xE0) == 0xC0) {
    len = 2, cp = c0 & 0x1F, min = 0x80;
  } else if ((c0 & 0xF0) == 0xE0) {
    len = 3, cp = c0 & 0x0F, min = 0x800;
  } else if ((c0 & 0xF8) == 0xF0) {
    len = 4, cp = c0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, because b() does not check its range.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  out = cp;
  return len;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    std::size_t n = decode_one(bytes, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::u32string> decode_utf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t c;
    std::size_t n = decode_one(bytes, i, c);
    if (n == 0) return std::nullopt;
    out.push_back(c);
    i += n;
  }
  return out;
}

std::string trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    char32_t c;
    std::size_t n = decode_one(text, begin, c);
    if (n == 0 || !is_white_space(c)) break;
    begin += n;
  }
  // Walk backwards to the start of each trailing character.
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    char32_t c;
    std::size_t n = decode_one(text, start, c);
    // The character must end exactly at `end`. For the bytes 20 80 the walk stops at the space,
    // whose length 1 leaves the stray 80 uncovered, so nothing is trimmed.
    if (n == 0 || start + n != end || !is_white_space(c)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

}  // namespace zt
