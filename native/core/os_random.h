// The operating system's random source: getrandom() on Linux,
// BCryptGenRandom's system-preferred generator on Windows.
#pragma once

#include <cstdint>
#include <span>

namespace zt {

// Fills `out` with random bytes. The system's source is the only acceptable
// one: when it fails the process prints why and aborts, as nothing that needs
// these bytes (tokens, nonces) can go on safely without them.
void os_random_bytes(std::span<std::uint8_t> out);

}  // namespace zt
