#!/bin/sh
# Load test of the bridge server with wrk on loopback: requests per second and
# latency percentiles for an accepted POST "/log?t=<token>" and for a refused
# one (the same request with a wrong token), each for the given time.
#
#   bench/bridge/run.sh [seconds]        (default 30)
#
# ZT_BENCH_PORT (default 14299, not the application's port), ZT_BENCH_THREADS
# and ZT_BENCH_CONNECTIONS (wrk's -t and -c, default 2 and 16) and
# ZT_BENCH_BUILD_DIR (default build/bench-bridge) can be set.
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/bench/bridge"
build="${ZT_BENCH_BUILD_DIR:-$root/build/bench-bridge}"
port="${ZT_BENCH_PORT:-14299}"
threads="${ZT_BENCH_THREADS:-2}"
connections="${ZT_BENCH_CONNECTIONS:-16}"
seconds="${1:-30}"

mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZT_BUILD_TESTS=OFF \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
if cmake --build "$build" --target help | grep -q zt_bridge_bench_server; then
  cmake --build "$build" --target zt_bridge_bench_server -j 2
  server="$build/native/bench/bridge/zt_bridge_bench_server"
else
  # native/bench/bridge is not part of the CMake tree yet: build the driver
  # by hand against the same release libraries.
  cmake --build "$build" --target zt_bridge -j 2
  server="$build/zt_bridge_bench_server"
  ${CXX:-g++} -std=c++20 -O2 -g -DNDEBUG -I"$root/native" \
    "$root/native/bench/bridge/bridge_bench_server.cpp" \
    "$build/libzt_bridge.a" "$build/libzt_core.a" \
    $(pkg-config --libs libbrotlienc libbrotlidec) -pthread -o "$server"
fi

token_file="$build/bench-token"
rm -f "$token_file"
# The /log lines go to /dev/null: the measurement includes writing them.
"$server" "$port" "$token_file" >/dev/null 2>"$build/bench-server.err" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT INT TERM

tries=0
while [ ! -s "$token_file" ]; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
    echo "the bench server did not start:" >&2
    cat "$build/bench-server.err" >&2
    exit 1
  fi
  sleep 0.1
done
token=$(cat "$token_file")
wrong_token=00000000000000000000000000000000

echo "== accepted: POST /log?t=<token>  (wrk -t$threads -c$connections -d${seconds}s)"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$here/post.lua" \
  "http://127.0.0.1:$port/log?t=$token"
echo
echo "== refused: POST /log?t=<wrong token>, answered 403  (wrk -t$threads -c$connections -d${seconds}s)"
wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency -s "$here/post.lua" \
  "http://127.0.0.1:$port/log?t=$wrong_token"

kill -TERM "$server_pid"
wait "$server_pid" || true
trap - EXIT INT TERM
rm -f "$token_file"
echo
echo "== bench server: $(cat "$build/bench-server.err")"
