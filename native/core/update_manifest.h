// The release manifest served at the update endpoint:
//   {"version": "1.2.0", "notes": "...", "pub_date": "2026-12-01T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://.../zentile-1.2.0-linux-x86_64",
//                                   "signature": "<Base64 of the .minisig file>"}}}
// `notes` and `pub_date` are optional; other platforms' entries and unknown
// fields are ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/minisign.h"
#include "core/result.h"

namespace zt {

// This build's key in `platforms`, e.g. "linux-x86_64".
std::string_view update_platform();

struct ReleaseManifest {
  std::string version;
  std::string notes;
  std::string pub_date;
  std::string url;        // HTTPS, for this platform
  std::string signature;  // Base64 of the .minisig text
};

// Checks shape and types; `platform` selects the entry.
Result<ReleaseManifest> parse_release_manifest(std::string_view json, std::string_view platform);

// The last path segment of an address, without query or fragment.
std::string url_file_name(std::string_view url);

// True for "https://" addresses (scheme without regard to case) with a host.
bool is_https_url(std::string_view url);

// The release file's name for a version and platform, as scripts/sign-release
// writes it into the trusted comment: "zentile-1.2.0-linux-x86_64".
std::string release_file_name(std::string_view version, std::string_view platform);

// The signed trusted comment must name the release: its "version:" field must
// equal the manifest's version and its "file:" field must be exactly
// release_file_name(version, platform) for this build's platform. Neither
// comes from the unsigned parts of the manifest (its address names nothing),
// so neither an older build offered under a newer version number nor another
// platform's build served under this platform's entry is accepted.
Result<void> check_signed_release(const minisign::Signature& sig, std::string_view version_text,
                                  std::string_view platform);

}  // namespace zt
