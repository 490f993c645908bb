#!/usr/bin/env bash
# Runs the benchmarks of a release build.
set -euo pipefail
build_dir=${1:-build-release}
shopt -s nullglob
benches=("$build_dir"/bin/*Bench)
if [ ${#benches[@]} -eq 0 ]; then
    echo "no benchmarks built yet"
    exit 0
fi
for bench in "${benches[@]}"; do "$bench"; done
