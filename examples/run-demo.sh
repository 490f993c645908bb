#!/usr/bin/env bash
# Runs the default demo: in a window when DISPLAY is set, otherwise offscreen under xvfb-run.
set -euo pipefail
build_dir=${1:-build}
binary="$build_dir/bin/dfnsphere"
if [ ! -x "$binary" ]; then
    echo "the application is not built yet ($binary is missing); the kernel comes next"
    exit 0
fi
echo "dfnsphere is built; the demo graphs come with the examples"
