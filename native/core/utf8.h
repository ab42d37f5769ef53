// Small UTF-8 helpers shared by the command decoding and the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zt {

// Strict UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
std::optional<std::u32string> decode_utf8(std::string_view bytes);

// Removes leading and trailing characters with the Unicode White_Space property.
std::string trim_unicode_whitespace(std::string_view text);

}  // namespace zt
