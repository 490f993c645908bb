#!/usr/bin/env bash
# Runs the benchmarks of a release build, writes their results as one Google Benchmark JSON file
# to BUILD_DIR/bench.json and prints one line per goal: RATIO <name> <measured> <goal> met|missed.
# Usage: bench/run-bench.sh [BUILD_DIR]   (default build-release)
set -euo pipefail
build_dir=${1:-build-release}
here=$(cd "$(dirname "$0")" && pwd)
programs=(SchedulerBench PythonNodeBench GraphBuildBench MixedGraphBench MemoryBench InspectorBench
  FileWatchBench)
# Run by mpirun as three ranks of one job; it interleaves its benchmarks itself.
cluster_program=ClusterBench

for program in "${programs[@]}" "$cluster_program"; do
    if [ ! -x "$build_dir/bin/$program" ]; then
        echo "$build_dir/bin/$program is missing; build the release preset first" >&2
        exit 1
    fi
done
if ! command -v mpirun >/dev/null; then
    echo "mpirun is missing; run make deps first" >&2
    exit 1
fi

# failed PROGRAM STATUS: ends the run, naming the program (a crash prints nothing of its own).
failed() {
    echo "$1 failed with status $2" >&2
    exit 1
}

out_dir=$(mktemp -d)
trap 'rm -rf "$out_dir"' EXIT

# Repeated and interleaved, so that a passing disturbance of the machine moves no single figure;
# the report takes the medians. The file keeps every repetition, so that the report sees one that
# failed. Each program is one process, with its own peak memory.
results=()
for program in "${programs[@]}"; do
    results+=("$out_dir/$program.json")
    "$build_dir/bin/$program" \
        --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true \
        --benchmark_display_aggregates_only=true \
        --benchmark_out="$out_dir/$program.json" \
        --benchmark_out_format=json || failed "$program" $?
done

results+=("$out_dir/$cluster_program.json")
if [ "$(id -u)" = 0 ]; then
    export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
fi
# mpirun gives its ranks a terminal, in which the console report would be coloured into a pipe.
mpirun --oversubscribe -np 3 "$build_dir/bin/$cluster_program" \
    --benchmark_color=false \
    --benchmark_out="$out_dir/$cluster_program.json" \
    --benchmark_out_format=json || failed "$cluster_program" $?

echo "cores: $(nproc)"
/usr/bin/python3 "$here/report.py" "$build_dir/bench.json" "${results[@]}"
