// Lines the host writes to standard output. Every line is flushed at once so
// that tools reading the output see it while the application runs; lines from
// different threads never interleave.
#pragma once

#include <string_view>

namespace zt {

void write_line(std::string_view line);

}  // namespace zt
