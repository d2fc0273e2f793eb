#!/usr/bin/env bash
# Builds the benchmarks in release mode (in build-bench), runs every
# benchmark of the project and, against the same local servers, the tools a
# user would pick instead (blackbox_exporter, monitoring-plugins), then
# prints one table: figure, value, target, ratio.
#   scripts/bench.sh           everything, under 20 minutes
#   QUICK=1 scripts/bench.sh   each figure briefly, a minute or two
# Servers run on the first CPU and the program being measured on the
# second; figures that come from several runs are medians. The raw output
# of every benchmark stays in the folder named at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
QUICK="${QUICK:-0}"
BUILD="$ROOT/${BENCH_BUILD:-build-bench}"
PY=/usr/bin/python3
REPORT="$ROOT/bench/compare/report.py"

scripts/install-deps.sh
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
CORE="storage_bench engine_bench http_bench check_bench"
ninja -C "$BUILD" -j2 $CORE
# Programs of other folders may be half built in a working tree: their
# benchmarks are skipped, not the whole run.
OPTIONAL="HalvorixService $(ninja -C "$BUILD" -t targets all | sed -n 's/^\([A-Za-z0-9_]*_bench\): phony$/\1/p' | grep -v '^cmake_' |
  sort -u | grep -vxF -e storage_bench -e engine_bench -e http_bench -e check_bench || true)"
for t in $OPTIONAL; do
  ninja -C "$BUILD" -j2 "$t" >"$BUILD/bench-build-$t.log" 2>&1 ||
    echo "bench: $t does not build, skipped (see $BUILD/bench-build-$t.log)"
done

OUT="$(mktemp -d /tmp/halvorix-bench-XXXXXX)"
ROWS="$OUT/rows.tsv"
: >"$ROWS"
TOOL_CPU=()
if [ "$(nproc)" -ge 2 ]; then TOOL_CPU=(taskset -c 1); fi

# run <name> <seconds> <command...>: output in $OUT/<name>.txt; a failure
# becomes a row of the table instead of ending the run.
run() {
  local name="$1" limit="$2" rc=0
  shift 2
  echo "bench: $name" >&2
  timeout "$limit" "$@" >"$OUT/$name.txt" 2>"$OUT/$name.err" || rc=$?
  if [ "$rc" -ne 0 ]; then
    printf '## %s\n%s\tfailed (exit %d), see %s\t\t\tMISSED\n' "$name" "$name" "$rc" "$OUT/$name.err" >>"$ROWS"
  fi
  return 0
}

if [ "$QUICK" = 1 ]; then
  STORAGE=(2000 45 20000) ENGINE=(300 5) HTTP=(100 10) HTTP_RUNS=1 DESKTOP=(1000 200 5) SOAK=()
else
  STORAGE=() ENGINE=(2000 30) HTTP=(1000 20) HTTP_RUNS=3 DESKTOP=(10000 2000 30) SOAK=(1000 4)
fi

run storage 600 "${TOOL_CPU[@]}" "$BUILD/bench/storage_bench" "${STORAGE[@]}"
$PY "$REPORT" parse storage "$ROWS" "$OUT/storage.txt"

run engine 600 "${TOOL_CPU[@]}" "$BUILD/bench/engine_bench" "${ENGINE[@]}"
$PY "$REPORT" parse engine "$ROWS" "$OUT/engine.txt"

http_outputs=()
for i in $(seq 1 "$HTTP_RUNS"); do
  run "http-$i" 600 "$BUILD/bench/http_bench" "${HTTP[@]}"
  http_outputs+=("$OUT/http-$i.txt")
done
$PY "$REPORT" parse http "$ROWS" "${http_outputs[@]}"

if [ -x "$BUILD/bench/desktop_bench" ]; then
  run desktop 600 "$BUILD/bench/desktop_bench" "${DESKTOP[@]}"
  $PY "$REPORT" parse desktop "$ROWS" "$OUT/desktop.txt"
fi

if [ ${#SOAK[@]} -gt 0 ] && [ -x "$BUILD/service/HalvorixService" ]; then
  echo "soak: ${SOAK[0]} items, ${SOAK[1]} minutes" >"$OUT/soak-head.txt"
  run soak $((SOAK[1] * 60 + 300)) env SERVICE="$BUILD/service/HalvorixService" bench/service_soak.sh "${SOAK[@]}"
  cat "$OUT/soak-head.txt" "$OUT/soak.txt" >"$OUT/soak-all.txt"
  $PY "$REPORT" parse soak "$ROWS" "$OUT/soak-all.txt"
elif [ ${#SOAK[@]} -eq 0 ]; then
  printf '## HalvorixService soak (service_soak.sh)\nskipped in QUICK mode\n' >>"$ROWS"
fi

COMPARE=()
[ "$QUICK" = 1 ] && COMPARE=(--quick)
run compare 1500 $PY "$ROOT/bench/compare/compare.py" --build "$BUILD" --work "$OUT/compare" --rows "$ROWS" \
  "${COMPARE[@]}"

# Benchmarks added later by other folders print their own figures.
for exe in "$BUILD"/bench/*_bench; do
  name="$(basename "$exe")"
  if [[ " $CORE desktop_bench " == *" $name "* ]] || [ ! -x "$exe" ]; then continue; fi
  if [ "$QUICK" = 1 ]; then
    printf '## %s\nskipped in QUICK mode\n' "$name" >>"$ROWS"
    continue
  fi
  run "$name" 600 "${TOOL_CPU[@]}" "$exe"
  { echo "## $name (as printed)"; sed 's/\t/ /g' "$OUT/$name.txt"; } >>"$ROWS"
done

echo
$PY "$REPORT" print "$ROWS"
echo "raw outputs: $OUT"
