#!/usr/bin/env bash
# Runs each fuzz target of a fuzz build for a while, as many side by side as there are cores (or
# JOBS), so that more targets need not mean a longer run. A crash, a leak, an input that takes over
# a second or too much memory fails the run; the input that did it is left in the work folder, to
# be kept in fuzz/regressions/ (which the test suites replay) once the fault is fixed.
# Usage: [JOBS=N] fuzz/run-fuzz.sh BUILD_DIR [SECONDS_PER_TARGET]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-60}
jobs=${JOBS:-$(nproc)}
if [ "$jobs" -lt 1 ]; then jobs=1; fi
status=0
interrupted=0
started=()

# start NAME INPUTS PATTERN: starts fuzzing NAME in the background, seeded from
# fuzz/corpus/INPUTS, fuzz/regressions/INPUTS and the files matching PATTERN (if any) among the
# examples and the end-to-end tests.
start() {
  local name=$1 inputs=$2 pattern=${3:-}
  local work=$build/fuzz-work/$inputs
  rm -rf "$work/seeds" "$work/artifacts" "$work/status" "$work/pid"
  mkdir -p "$work/corpus" "$work/seeds" "$work/artifacts"
  if [ -n "$pattern" ]; then
    (cd "$root" && find examples tests/e2e -type f -name "$pattern") | while read -r file; do
      cp "$root/$file" "$work/seeds/${file//\//_}"
    done
  fi
  local dirs=("$work/corpus" "$work/seeds")
  for dir in "$root/fuzz/corpus/$inputs" "$root/fuzz/regressions/$inputs"; do
    if [ -d "$dir" ]; then dirs+=("$dir"); fi
  done
  local dict=()
  if [ -f "$root/fuzz/$name.dict" ]; then dict=(-dict="$root/fuzz/$name.dict"); fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzzing $name for ${seconds}s (log: $work/log)"
  (
    "$build/bin/$name" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        "${dict[@]}" -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
        "${dirs[@]}" >"$work/log" 2>&1 &
    echo $! >"$work/pid"
    result=0
    wait $! || result=$?
    echo "$result" >"$work/status"
  ) &
  started+=("$name:$inputs")
}

# report NAME INPUTS: what the finished run of NAME found.
report() {
  local name=$1 inputs=$2
  local work=$build/fuzz-work/$inputs
  local result
  result=$(cat "$work/status" 2>/dev/null || echo 130)
  # libFuzzer ends with 72 when it is interrupted (Ctrl-C), which is no finding, as is being ended
  # by SIGINT or SIGTERM.
  if [ "$result" = 72 ] || [ "$result" = 130 ] || [ "$result" = 143 ]; then
    echo "$name was interrupted" >&2
    interrupted=1
    return
  fi
  if [ "$result" = 0 ]; then
    echo "$name: $(grep -E '^Done [0-9]+ runs' "$work/log" || true)"
  else
    # From the first report on: the fault, its stack and where the input went.
    awk 'found || /^==[0-9]+==|^[A-Za-z]+Fuzz: |ERROR: / { found = 1; print }' "$work/log"
    echo "$name failed; the input is in $work/artifacts/. Fix the fault, then keep the input" \
         "in fuzz/regressions/$inputs/." >&2
    status=1
  fi
}

# Interrupted (SIGINT, SIGTERM): every fuzzer started is ended, and so is the run.
stop() {
  trap - INT TERM
  for entry in "${started[@]}"; do
    local pid
    pid=$(cat "$build/fuzz-work/${entry#*:}/pid" 2>/dev/null || true)
    if [ -n "$pid" ]; then kill -TERM "$pid" 2>/dev/null || true; fi
  done
  wait || true
  echo "fuzzing was interrupted" >&2
  exit 130
}
trap stop INT TERM

start GraphLoaderFuzz graph '*.xml'
start ConfigLoaderFuzz config '*.ini'
start ClusterMessageFuzz cluster
start NumberTextFuzz numbers
start CommandLineFuzz commandline
start InspectorRequestFuzz inspector
wait || true
for entry in "${started[@]}"; do
  report "${entry%%:*}" "${entry#*:}"
done
if [ "$interrupted" = 1 ]; then exit 130; fi
exit $status
