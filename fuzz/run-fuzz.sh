#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a while. A crash, a leak, an input that takes over a
# second or too much memory fails the run; the input that did it is left in the work folder, to be
# kept in fuzz/regressions/ (which the test suites replay) once the fault is fixed.
# Usage: fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
status=0

# run NAME INPUTS PATTERN: fuzzes NAME, seeded from fuzz/corpus/INPUTS, fuzz/regressions/INPUTS
# and the files matching PATTERN among the examples and the end-to-end tests.
run() {
  local name=$1 inputs=$2 pattern=$3
  local work=$build/fuzz-work/$inputs
  rm -rf "$work/seeds" "$work/artifacts"
  mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"
  (cd "$root" && find examples tests/e2e -type f -name "$pattern") | while read -r file; do
    cp "$root/$file" "$work/seeds/${file//\//_}"
  done
  local dirs=("$work/corpus" "$work/seeds")
  for dir in "$root/fuzz/corpus/$inputs" "$root/fuzz/regressions/$inputs"; do
    if [ -d "$dir" ]; then dirs+=("$dir"); fi
  done
  echo "fuzzing $name for ${seconds}s (log: $work/log)"
  local result=0
  "$build/bin/$name" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
      -dict="$root/fuzz/$name.dict" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
      "${dirs[@]}" >"$work/log" 2>&1 || result=$?
  # libFuzzer ends with 72 when it is interrupted (Ctrl-C), which is no finding, as is being ended
  # by SIGINT or SIGTERM: stop at once.
  if [ "$result" = 72 ] || [ "$result" = 130 ] || [ "$result" = 143 ]; then
    echo "$name was interrupted" >&2
    exit 130
  fi
  if [ "$result" = 0 ]; then
    grep -E '^Done [0-9]+ runs' "$work/log" || true
  else
    # From the first report on: the fault, its stack and where the input went.
    awk 'found || /^==[0-9]+==|^[A-Za-z]+Fuzz: |ERROR: / { found = 1; print }' "$work/log"
    echo "$name failed; the input is in $work/artifacts/. Fix the fault, then keep the input" \
         "in fuzz/regressions/$inputs/." >&2
    status=1
  fi
}

run GraphLoaderFuzz graph '*.xml'
run ConfigLoaderFuzz config '*.ini'
exit $status
