#!/usr/bin/env bash
# Runs every fuzz target for the given seconds each (default 30), starting
# from its seed corpus. A crash fails the run and leaves its input in
# build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH="${1:-30}"
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVORIX_FUZZ=ON -DHALVORIX_CORE_ONLY=ON -DHALVORIX_BUILD_TESTS=OFF -DHALVORIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
mkdir -p "$BUILD/crashes"
status=0
for bin in "$BUILD"/fuzz/fuzz_*; do
  name="$(basename "$bin")"; name="${name#fuzz_}"
  work="$BUILD/corpus/$name"
  mkdir -p "$work"
  echo "fuzz: $name for ${SECONDS_EACH}s"
  if ! "$bin" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$BUILD/crashes/$name-" -print_final_stats=0 "$work" "fuzz/corpus/$name" \
       >"$BUILD/$name.log" 2>&1; then
    echo "fuzz: $name FAILED"; tail -40 "$BUILD/$name.log"; status=1
  fi
done
exit $status
