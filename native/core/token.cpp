/*
 * Draws 16 bytes from the system's random source once per process and keeps them as hex text.
 */
#include "core/token.h"

#include <mutex>

#include "core/os_random.h"

namespace zt {

namespace {

std::array<std::uint8_t, 16> random_bytes() {
  std::array<std::uint8_t, 16> bytes{};
  os_random_bytes(bytes);
  return bytes;
}

}  // namespace

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // Keeps the low four bits: 0xAB becomes 0x4B.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : bytes) {
    // High half first, so 0x4F gives "4f".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

const std::string& bridge_token() {
  static std::once_flag once;
  static std::string token;
  // Concurrent first callers wait here until the text is complete.
  std::call_once(once, [] { token = format_uuid_v4(random_bytes()); });
  return token;
}

}  // namespace zt
