// Names of downloaded files: what the page suggested, made safe and short
// enough for the file system, and numbered when the name is taken.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zt {

// The longest file name (one path component) that Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// A longer "extension" is no type marker but part of the name.
inline constexpr std::size_t kMaxExtensionBytes = 32;

// The `n`-th name to try for a download that the page suggested as
// `suggested`: n = 0 the name itself, then "name (1).ext", "name (2).ext" ...
// An empty suggestion, "." and ".." become "download", and "/" (which would
// name a folder) becomes "_". A name longer than `max_bytes` loses the end of
// its stem, never its extension or number, and is never cut inside a UTF-8
// character.
std::string download_file_name(std::string_view suggested, int n, std::size_t max_bytes = kMaxFileNameBytes);

}  // namespace zt
