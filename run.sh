#!/usr/bin/env bash
# Installs what is missing, builds, and starts the desktop program Halvorix,
# or with "service" the background service HalvorixService in the foreground.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"

if [ "${1:-}" = "service" ]; then
  shift
  program=build/service/HalvorixService
else
  program=build/desktop/Halvorix
fi

if [ ! -x "$program" ]; then
  echo "Built the libraries. $(basename "$program") is not part of this build yet;"
  echo "once it is, ./run.sh will start $program."
  exit 0
fi
exec "$program" "$@"
