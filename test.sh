#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a normal
# build, and the core libraries' tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh

JOBS="${JOBS:-$(nproc)}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
(cd build && ctest --output-on-failure -j "$JOBS" --timeout 900)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DHALVORIX_SANITIZE=ON -DHALVORIX_CORE_ONLY=ON -DHALVORIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
(cd build-asan && ctest --output-on-failure -j "$JOBS" --timeout 900)

# Every parser of outside input under libFuzzer for a while.
bash fuzz/run.sh "${FUZZ_SECONDS:-30}"
