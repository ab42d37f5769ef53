#!/usr/bin/env bash
# Every benchmark of the real application against the bare engine reference:
# start-up, memory per panel, drag smoothness, idle cost, command round trip
# (also during a flood of the bridge). Builds the two drivers, runs the suite
# on its own Xvfb, writes bench/results/latest.json and the table between the
# bench markers of README.md. About 25 minutes; run by hand, never by CI.
#
#   bench/run-all.sh              the full suite (the published baseline)
#   bench/run-all.sh --quick      a smoke run of about 2 minutes
#   bench/run-all.sh --help       the other options (--only, --no-readme, --keep, --out)
#
# Needs: cmake, a C++20 compiler, WebKitGTK 4.1, Xvfb (xvfb-run), xdotool,
# wrk and python3. Figures depend on what else runs: check `uptime` first.
set -euo pipefail
cd "$(dirname "$0")/.."

case " $* " in *" --help "* | *" -h "*) exec python3 bench/suite.py --help ;; esac

cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target zt_bench_app zt_bench_bare >/dev/null

screen="1600x1000x24"
export ZT_BENCH_SCREEN="$screen"
# A generous ceiling: the suite bounds each run itself.
exec timeout 2700 xvfb-run -a -s "-screen 0 $screen -nolisten tcp" python3 bench/suite.py "$@"
