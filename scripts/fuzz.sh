#!/usr/bin/env bash
# Runs one fuzz target longer: scripts/fuzz.sh TARGET MINUTES
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET="${1:?usage: scripts/fuzz.sh TARGET MINUTES}"
MINUTES="${2:-10}"
BUILD=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DHALVORIX_FUZZ=ON -DHALVORIX_CORE_ONLY=ON -DHALVORIX_BUILD_TESTS=OFF -DHALVORIX_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target "fuzz_$TARGET"
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/crashes"
exec "$BUILD/fuzz/fuzz_$TARGET" -max_total_time=$((MINUTES * 60)) -max_len=65536 -timeout=10 \
  -artifact_prefix="$BUILD/crashes/$TARGET-" "$BUILD/corpus/$TARGET" "fuzz/corpus/$TARGET"
