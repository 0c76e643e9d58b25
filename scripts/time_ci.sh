#!/usr/bin/env bash
# Times what CI does, as CI does it: a fresh clone of this repository's HEAD, an empty compiler
# cache and the given number of cores (default 2), then .ci/run. Prints the whole run's wall time,
# each configuration's build and tests apart, how many test cases ran and the slowest of them.
#   scripts/time_ci.sh [cores] [slowest-count]
# With --log, reports on a run already made from its output and exit status, cloning and running
# nothing (the report's own check feeds it logs this way):
#   scripts/time_ci.sh --log LOG STATUS [slowest-count]
set -euo pipefail
if [[ "${1:-}" == --log ]]; then
    if [[ $# -lt 3 || ! -f "$2" || ! "$3" =~ ^[0-9]+$ ]]; then
        echo "usage: $0 --log LOG STATUS [slowest-count]" >&2
        exit 2
    fi
    given=1
    log="$2"
    status="$3"
    slowest="${4:-10}"
else
    given=0
    cores="${1:-2}"
    slowest="${2:-10}"
    repo="$(cd "$(dirname "$0")/.." && pwd)"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT

    git clone -q "$repo" "$work/clone"
    mkdir "$work/ccache"
    log="$work/ci.log"
    start=$(date +%s)
    status=0
    (cd "$work/clone" && CCACHE_DIR="$work/ccache" taskset -c "0-$((cores - 1))" bash .ci/run) >"$log" 2>&1 || status=$?
    end=$(date +%s)

    # Each configuration's build, from its own ninja log: the sanitizer one, then the release one.
    builds=""
    for preset in asan release-tests; do
        ninja_log="$work/clone/build/$preset/.ninja_log"
        [[ -f "$ninja_log" ]] || continue
        build_s=$(awk 'NR > 1 { if (first == "" || $1 < first) first = $1; if ($2 > last) last = $2 }
                       END { printf "%d", (last - first) / 1000 }' "$ninja_log")
        builds+="${builds:+, }$preset $((build_s / 60)) min $((build_s % 60)) s"
    done
fi
# The log is read by sed and awk alone: under pipefail a grep that matches nothing (no case ran:
# a failed build; no case passed) would end the script before the report that run needs.
# One test time for each configuration's run, in the order they ran.
tests_s=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec/\1 s/p' "$log" | paste -sd, - | sed 's/,/, /g')
cases=$(awk '/^[0-9]+: \[==========\] [0-9]+ tests? from .* ran/ { n += $3 } END { print n + 0 }' "$log")

if [[ $given -eq 0 ]]; then
    echo "commit:        $(git -C "$work/clone" rev-parse --short HEAD)"
    echo "cores:         $cores (nproc in the run: $(taskset -c "0-$((cores - 1))" nproc))"
fi
echo "exit status:   $status"
if [[ $given -eq 0 ]]; then
    echo "whole run:     $(((end - start) / 60)) min $(((end - start) % 60)) s"
    echo "builds:        ${builds:-none}"
fi
echo "tests:         ${tests_s:-?}"
echo "cases run:     $cases"
echo "slowest cases:"
# awk reads the whole list (head would close the pipe early, and under pipefail a sort cut off
# by it would end this script before the log's tail below).
sed -nE 's/^[0-9]+: \[       OK \] ([^ ]+) \(([0-9]+) ms\)$/\2 \1/p' "$log" | sort -rn |
    awk -v n="$slowest" 'NR <= n { printf "  %7.1f s  %s\n", $1 / 1000, $2 }'
if [[ $status -ne 0 ]]; then
    echo "failed cases:"
    grep -E '^[0-9]+: \[  FAILED  \] [^ ]+ \(' "$log" || true
    tail -n 40 "$log"
fi
exit "$status"
