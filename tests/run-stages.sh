#!/usr/bin/env bash
# Runs each stage, a name and a shell command, in turn, whether or not an earlier one failed, and
# ends with one line per stage saying whether it passed. The status is 0 only when all passed.
# Usage: tests/run-stages.sh NAME COMMAND [NAME COMMAND ...]
set -uo pipefail
if [ $(($# % 2)) -ne 0 ] || [ $# -eq 0 ]; then
    echo "usage: $0 NAME COMMAND [NAME COMMAND ...]" >&2
    exit 2
fi
names=()
results=()
status=0
while [ $# -gt 0 ]; do
    names+=("$1")
    if bash -c "$2"; then
        results+=("passed")
    else
        results+=("FAILED (status $?)")
        status=1
    fi
    shift 2
done
echo
echo "summary:"
for i in "${!names[@]}"; do
    printf '  %-16s %s\n' "${names[$i]}:" "${results[$i]}"
done
exit "$status"
