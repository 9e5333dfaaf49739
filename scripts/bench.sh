#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench and runs them; each prints its figures.
# Usage: scripts/bench.sh                      every benchmark with its default options
#        scripts/bench.sh NAME [options...]    one benchmark, e.g. bench_icalendar --sizes 1000,10000
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
# The benchmarks need neither the desktop application nor the tests.
BUILD_TYPE=Release bash "$root/scripts/build.sh" "$build" -DKOVELA_BUILD_BENCHMARKS=ON -DKOVELA_BUILD_APP=OFF \
    -DKOVELA_BUILD_TESTS=OFF >/dev/null

if [ $# -gt 0 ]; then
    name="$1"
    shift
    if [ ! -x "$build/benchmarks/$name" ]; then
        echo "no benchmark named $name in $build/benchmarks" >&2
        exit 1
    fi
    exec "$build/benchmarks/$name" "$@"
fi

status=0
for bench in "$build"/benchmarks/bench_*; do
    [ -x "$bench" ] || continue
    echo "=== $(basename "$bench")"
    "$bench" || status=1
    echo
done
exit $status
