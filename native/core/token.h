// The bridge token: a per-run random secret, made once on first use.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zt {

// 32 lower-case hex digits (a version-4 UUID without hyphens). Thread-safe;
// every call in a run answers the same text. Never log or store it.
const std::string& bridge_token();

// Formats 16 random bytes as a version-4 UUID without hyphens.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

}  // namespace zt
