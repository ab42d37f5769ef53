/*
 * Parses version text strictly and orders the results, so that is_newer_release can compare two
 * strings. Parsing refuses leading zeros, and compare_identifier relies on that when it ranks
 * numeric identifiers by length. A ReleaseVersion filled in by other means has to keep the same
 * rule for its ordering to hold.
 */
#include "core/release_version.h"

#include <algorithm>
#include <charconv>

namespace zt {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits are checked first, so signs and empty text fail. from_chars then reports anything above
// 18446744073709551615 as out of range.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Numeric identifiers stay text, so their length has no limit: "9" sorts before "10" by size, and
// "10" before "12" by characters.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_num = is_digits(a);
  const bool b_num = is_digits(b);
  if (a_num && b_num) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering ReleaseVersion::operator<=>(const ReleaseVersion& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  if (pre_release.empty() != other.pre_release.empty()) {
    // A release is newer than any of its pre-releases.
    return pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  const std::size_t n = std::min(pre_release.size(), other.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(pre_release[i], other.pre_release[i]); c != 0) return c;
  }
  // With all shared identifiers equal, the longer list is newer: alpha comes before alpha.1. Two
  // releases both have empty lists and compare equal here.
  return pre_release.size() <=> other.pre_release.size();
}

Result<ReleaseVersion> parse_release_version(std::string_view text) {
  auto fail = [&] {
    return make_error("\"" + std::string(text) + "\" is not a version of the form MAJOR.MINOR.PATCH[-pre-release]");
  };
  ReleaseVersion v;
  std::string_view core = text;
  std::string_view pre;
  // Only the first dash separates the parts; later ones belong to the pre-release, so "1.0.0-rc-1"
  // has the single identifier "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    core = text.substr(0, dash);
    pre = text.substr(dash + 1);
    if (pre.empty()) return fail();
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return fail();
    if (!parse_number(core.substr(0, dot), *parts[i])) return fail();
    core = i < 2 ? core.substr(dot + 1) : std::string_view{};
  }
  if (text.find('-') != std::string_view::npos) {
    std::size_t start = 0;
    while (true) {
      const auto dot = pre.find('.', start);
      // On the last identifier dot is npos, and substr cuts the oversized count to the end of the
      // text. A trailing dot, as in "beta.", yields an empty identifier and is refused.
      const std::string_view id = pre.substr(start, dot - start);
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return fail();
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return fail();
      v.pre_release.emplace_back(id);
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
  }
  return v;
}

Result<bool> is_newer_release(std::string_view candidate, std::string_view running) {
  auto c = parse_release_version(candidate);
  if (!c) return Error{c.error()};
  auto r = parse_release_version(running);
  // The prefix tells a bad running version apart from a bad candidate, whose error is passed on
  // unchanged.
  if (!r) return make_error("the running version: " + r.error());
  return c.value() > r.value();
}

}  // namespace zt
