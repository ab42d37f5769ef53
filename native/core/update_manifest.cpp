/*
 * Turns the text of a release manifest into checked fields for one platform, and ties a
 * signature's trusted comment to that release. Parsing stops at the first problem and returns an
 * error that says where it lies. Nothing here verifies a signature: check_signed_release only
 * compares fields of the trusted comment, so its caller must have verified that comment first, as
 * Updater::checked_signature does. The functions share no state.
 */
#include "core/update_manifest.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

namespace zt {
namespace {

using nlohmann::json;

// An optional field that is absent or null gives an empty string. A required null gets past the
// first test and fails the type check instead. An empty string passes even when required, so
// callers that need text must test for it.
Result<std::string> string_field(const json& obj, const char* name, const std::string& where, bool required) {
  auto it = obj.find(name);
  if (it == obj.end() || (!required && it->is_null())) {
    if (required) return make_error(where + " has no \"" + name + "\"");
    return std::string();
  }
  if (!it->is_string()) return make_error(where + ": \"" + name + "\" must be a string");
  return it->get<std::string>();
}

}  // namespace

std::string_view update_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<ReleaseManifest> parse_release_manifest(std::string_view text, std::string_view platform) {
  // With exceptions off, malformed text yields a discarded value, which has to be ruled out before
  // the document is used.
  const json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return make_error("the release manifest is not valid JSON");
  if (!doc.is_object()) return make_error("the release manifest is not a JSON object");
  const std::string where = "the release manifest";

  ReleaseManifest m;
  auto version = string_field(doc, "version", where, true);
  if (!version) return Error{version.error()};
  m.version = version.value();
  auto notes = string_field(doc, "notes", where, false);
  if (!notes) return Error{notes.error()};
  m.notes = notes.value();
  auto date = string_field(doc, "pub_date", where, false);
  if (!date) return Error{date.error()};
  m.pub_date = date.value();

  auto platforms = doc.find("platforms");
  if (platforms == doc.end()) return make_error(where + " has no \"platforms\"");
  if (!platforms->is_object()) return make_error(where + ": \"platforms\" must be an object");
  // Only this platform's entry is looked up, so a malformed entry for another platform does not
  // fail the parse.
  auto entry = platforms->find(std::string(platform));
  if (entry == platforms->end()) {
    return make_error(where + " offers nothing for " + std::string(platform));
  }
  const std::string entry_where = where + "'s " + std::string(platform) + " entry";
  if (!entry->is_object()) return make_error(entry_where + " must be an object");
  auto url = string_field(*entry, "url", entry_where, true);
  if (!url) return Error{url.error()};
  if (!is_https_url(url.value())) {
    return make_error(entry_where + ": the download address must use HTTPS");
  }
  if (url_file_name(url.value()).empty()) {
    return make_error(entry_where + ": the download address names no file");
  }
  m.url = url.value();
  auto sig = string_field(*entry, "signature", entry_where, true);
  if (!sig) return Error{sig.error()};
  if (sig.value().empty()) return make_error(entry_where + ": the signature is empty");
  m.signature = sig.value();
  return m;
}

bool is_https_url(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  // Equal length is refused too: at least one character must follow the scheme, which keeps the
  // read of first_host_char in range.
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  }
  const char first_host_char = url[kScheme.size()];
  return first_host_char != '/' && first_host_char != '?' && first_host_char != '#';
}

std::string url_file_name(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  if (auto scheme = url.find("://"); scheme != std::string_view::npos) {
    url.remove_prefix(scheme + 3);
    auto slash = url.find('/');
    // Without a path there is no file; going on would return the host as the name.
    if (slash == std::string_view::npos) return {};
    url.remove_prefix(slash);
  }
  // With no slash left, rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
  return std::string(url.substr(url.rfind('/') + 1));
}

std::string release_file_name(std::string_view version, std::string_view platform) {
  return "zentile-" + std::string(version) + "-" + std::string(platform);
}

Result<void> check_signed_release(const minisign::Signature& sig, std::string_view version_text,
                                  std::string_view platform) {
  const auto fields = minisign::comment_fields(sig.trusted_comment);
  auto version = fields.find("version");
  auto file = fields.find("file");
  if (version == fields.end() || file == fields.end()) {
    return make_error("the signature's trusted comment does not name the release's version and file");
  }
  // The texts must match exactly: "1.2.0" and "v1.2.0" count as different versions.
  if (version->second != version_text) {
    return make_error("the signature is for version " + version->second + ", not for " + std::string(version_text));
  }
  const std::string expected_file = release_file_name(version_text, platform);
  if (file->second != expected_file) {
    return make_error("the signature is for the file " + file->second + ", not for " + expected_file);
  }
  return {};
}

}  // namespace zt
