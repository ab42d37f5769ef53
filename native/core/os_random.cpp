/*
 * Fills a caller's buffer from the operating system's generator, through one of two
 * implementations that the preprocessor picks by platform. A source that fails ends the process,
 * so a return means the whole buffer was filled.
 */
#include "core/os_random.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>
#else
#include <sys/random.h>

#include <cerrno>
#endif

#include <cstdio>
#include <cstdlib>

namespace zt {

#if defined(_WIN32)

void os_random_bytes(std::span<std::uint8_t> out) {
  const NTSTATUS status =
      BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  // Failure codes of an NTSTATUS have the top bit set and so read as negative.
  if (status < 0) {
    std::fprintf(stderr, "BCryptGenRandom failed: 0x%08lx\n", static_cast<unsigned long>(status));
    std::abort();
  }
}

#else

void os_random_bytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // getrandom may deliver less than was asked: 40 of 64 bytes leave 24 for the next round,
    // written from offset 40.
    ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      // A signal came before any byte did, so `filled` stands and the same request is repeated.
      if (errno == EINTR) continue;
      std::perror("getrandom");
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}

#endif

}  // namespace zt
