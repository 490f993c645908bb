#!/usr/bin/env bash
# Runs examples/demo.ini for 300 frames (about five seconds in a window that follows the screen's
# refresh): in a window when DISPLAY is set, otherwise offscreen under xvfb-run. Writes BUILD_DIR/demo.png and prints its path and the frame rate.
# Usage: examples/run-demo.sh [BUILD_DIR]   (default: build)
set -euo pipefail

examples_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=$(realpath -m "${1:-build}")
cd "$examples_dir/.."
binary="$build_dir/bin/dfnsphere"
screenshot="$build_dir/demo.png"
trace="$build_dir/demo-trace.jsonl"
frames=300

if [ ! -x "$binary" ]; then
    echo "run-demo.sh: $binary is missing: build first with 'make build'" >&2
    exit 1
fi

args=(--config "$examples_dir/demo.ini" --frames "$frames" --screenshot "$screenshot" --trace "$trace")
runner=()
if [ -n "${DISPLAY:-}" ]; then
    echo "running the demo for $frames frames in a window on $DISPLAY"
else
    if ! command -v xvfb-run >/dev/null; then
        echo "run-demo.sh: no DISPLAY and no xvfb-run: install xvfb and xauth" >&2
        exit 1
    fi
    echo "no DISPLAY: running the demo for $frames frames offscreen under xvfb-run"
    runner=(xvfb-run -a -s "-screen 0 1280x1024x24")
    args+=(--offscreen)
fi

# The frame limit ends the run by itself, so no signal races the program's start-up or end.
status=0
"${runner[@]}" "$binary" "${args[@]}" </dev/null || status=$?
if [ "$status" -ne 0 ]; then
    echo "run-demo.sh: dfnsphere ended with status $status" >&2
    exit "$status"
fi

echo "screenshot: $screenshot"
# The trace's last line carries the last frame in which a traced property changed and its run
# time since the main loop started, so start-up does not count.
rate=$(awk -F'[:,]' 'END { if (NR > 0 && $2 > 0 && $4 > 0) printf "%.1f", $2 / $4 }' "$trace")
if [ -n "$rate" ]; then
    echo "frame rate: $rate frames/s"
else
    echo "frame rate: not measured: no traced property changed after the first frame"
fi
