#!/bin/sh
# Builds the bridge request fuzzer with clang in a build directory of its own
# and runs it for a bounded time. Exits non-zero when the build fails or the
# fuzzer finds a crash, a sanitizer report or a broken invariant.
#
#   native/tests/fuzz/run-fuzz.sh [seconds]     (default 30)
#
# ZT_FUZZ_BUILD_DIR overrides the build directory (default build/fuzz).
set -eu

root=$(cd "$(dirname "$0")/../../.." && pwd)
here="$root/native/tests/fuzz"
build="${ZT_FUZZ_BUILD_DIR:-$root/build/fuzz}"
seconds="${1:-30}"

mkdir -p "$build"
# Everything the fuzzer links is instrumented for coverage and sanitized; the
# fuzzer's own link adds libFuzzer's main. Warnings stay warnings here: this
# build exists for the fuzzer, and clang's warnings differ from g++'s.
cmake -S "$root" -B "$build" \
  -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined" \
  -DZT_WERROR=OFF >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log"
  exit 1
}
cmake --build "$build" --target zt_bridge_fuzz -j "${ZT_FUZZ_JOBS:-2}"

# New inputs go to a scratch corpus in the build directory; the seeds in the
# source tree are only read.
corpus="$build/bridge-corpus"
artifacts="$build/bridge-artifacts"
mkdir -p "$corpus" "$artifacts"

"$build/native/tests/fuzz/zt_bridge_fuzz" \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -print_final_stats=1 \
  -dict="$here/bridge.dict" \
  -artifact_prefix="$artifacts/" \
  "$corpus" "$here/corpus"
