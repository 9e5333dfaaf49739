#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time. Usage: scripts/fuzz.sh [seconds]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
build="$root/build-fuzz"
CC=clang CXX=clang++ BUILD_TYPE=Debug bash "$root/scripts/build.sh" "$build" -DKOVELA_FUZZ=ON \
    -DKOVELA_BUILD_APP=OFF -DKOVELA_BUILD_TESTS=OFF -DKOVELA_BUILD_BENCHMARKS=OFF
status=0
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    name="${name#fuzz_}"
    work="$build/corpus/$name"
    mkdir -p "$work"
    seeds=()
    for d in "$root/fuzz/seeds/$name" "$root/tests/data/fuzz-$name"; do
        [ -d "$d" ] && seeds+=("$d")
    done
    echo "--- fuzz_$name for ${seconds}s"
    if ! ASAN_OPTIONS=detect_leaks=0 "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$build/crash-$name-" -print_final_stats=0 "$work" "${seeds[@]}" >"$build/fuzz-$name.log" 2>&1; then
        tail -50 "$build/fuzz-$name.log"
        echo "fuzz_$name FAILED (artifacts in $build)"
        status=1
    else
        grep -E '^(#[0-9]+\s+DONE|Done)' "$build/fuzz-$name.log" | tail -1 || true
    fi
done
exit $status
