#!/usr/bin/env bash
# Start-up time (process start -> shell document load-finished) and idle memory
# (PSS summed over the whole process tree, 3 s after load) of the real
# application, on a fresh profile each run, under Xvfb.
#
#   bench/startup/run.sh [runs]      (default 7)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs=${1:-7}

cmake --preset release >/dev/null
cmake --build build/release -j"$(nproc)" --target zt_bench_startup >/dev/null

times=()
pss=()
for ((i = 1; i <= runs; i++)); do
  profile=$(mktemp -d)
  out=$(XDG_DATA_HOME=$profile/data XDG_CACHE_HOME=$profile/cache \
        xvfb-run -a -s "-screen 0 1280x800x24" ./build/release/native/bench/startup/zt_bench_startup 3000)
  rm -rf "$profile"
  t=$(sed -n 's/^load_finished_ms=//p' <<<"$out")
  p=$(sed -n 's/^idle_pss_kib=//p' <<<"$out")
  n=$(sed -n 's/^processes=//p' <<<"$out")
  echo "run $i: load-finished ${t} ms, idle PSS $((p / 1024)) MiB over $n processes"
  times+=("$t")
  pss+=("$p")
done

python3 - "${times[*]}" "${pss[*]}" <<'PY'
import statistics, sys
t = [float(x) for x in sys.argv[1].split()]
p = [int(x) / 1024 for x in sys.argv[2].split()]
print(f"start-up to shell load-finished: median {statistics.median(t):.0f} ms (min {min(t):.0f}, max {max(t):.0f}) over {len(t)} runs")
print(f"idle PSS of the process tree: median {statistics.median(p):.0f} MiB (min {min(p):.0f}, max {max(p):.0f})")
PY
