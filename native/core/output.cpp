#include "core/output.h"

#include <cstdio>
#include <mutex>

namespace zt {

void write_line(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // With no standard output attached the writes fail and the line is dropped.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace zt
