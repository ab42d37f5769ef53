// Release versions of the form MAJOR.MINOR.PATCH with an optional pre-release
// ("1.4.0", "2.0.0-beta.2"), ordered by the semantic-versioning rules.
//
// Numbers have no leading zeros and fit 64 bits; pre-release identifiers are
// dot-separated, non-empty, of ASCII letters, digits and '-'. Build metadata
// ("+...") is not accepted: two builds that differ only there would compare
// equal, so neither could update to the other.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zt {

struct ReleaseVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // empty for a release

  // Precedence: numbers first; a pre-release sorts before its release; then
  // identifier by identifier (numeric ones numerically and before alphanumeric
  // ones, the others in ASCII order; a shorter list that is a prefix first).
  std::strong_ordering operator<=>(const ReleaseVersion& other) const;
  bool operator==(const ReleaseVersion& other) const { return (*this <=> other) == 0; }
};

Result<ReleaseVersion> parse_release_version(std::string_view text);

// True only when `candidate` is well-formed and strictly newer than `running`.
// A malformed running version never offers anything.
Result<bool> is_newer_release(std::string_view candidate, std::string_view running);

}  // namespace zt
