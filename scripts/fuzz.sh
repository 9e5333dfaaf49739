#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (optimised, with AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for a bounded time, leak detection on. Usage: scripts/fuzz.sh [seconds]
# FUZZ_MAX_LEN caps the length of the inputs the fuzzer makes (default 16384 bytes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-30}"
max_len="${FUZZ_MAX_LEN:-16384}"
build="$root/build-fuzz"
CC=clang CXX=clang++ BUILD_TYPE=RelWithDebInfo bash "$root/scripts/build.sh" "$build" -DKOVELA_FUZZ=ON \
    -DKOVELA_BUILD_APP=OFF -DKOVELA_BUILD_TESTS=OFF -DKOVELA_BUILD_BENCHMARKS=OFF
status=0
shopt -s nullglob
for target in "$build"/fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name="$(basename "$target")"
    name="${name#fuzz_}"
    work="$build/corpus/$name"
    crlf="$build/seeds-crlf/$name"
    mkdir -p "$work"
    rm -rf "$crlf" && mkdir -p "$crlf"
    seeds=()
    for d in "$root/fuzz/seeds/$name" "$root/tests/data/fuzz-$name"; do
        [ -d "$d" ] || continue
        seeds+=("$d")
        # Seeds written with LF line ends also go in with CR LF, the line end of most files met in use.
        for f in "$d"/*; do
            [ -f "$f" ] && [ "$(basename "$f")" != README.md ] || continue
            sed 's/\r*$/\r/' "$f" >"$crlf/$(basename "$f")"
            cmp -s "$f" "$crlf/$(basename "$f")" && rm "$crlf/$(basename "$f")"
        done
    done
    seeds+=("$crlf")
    echo "--- fuzz_$name for ${seconds}s"
    # The entropic schedule spends most of the time of the slower targets on its own bookkeeping, for no more
    # coverage in a bounded run.
    if ! ASAN_OPTIONS=detect_leaks=1 "$target" -max_total_time="$seconds" -max_len="$max_len" -entropic=0 \
        -detect_leaks=1 -timeout=10 -rss_limit_mb=4096 -artifact_prefix="$build/crash-$name-" -print_final_stats=1 \
        "$work" "${seeds[@]}" >"$build/fuzz-$name.log" 2>&1; then
        tail -50 "$build/fuzz-$name.log"
        echo "fuzz_$name FAILED (artifacts in $build)"
        status=1
    else
        runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/fuzz-$name.log")"
        rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/fuzz-$name.log")"
        echo "fuzz_$name: ${runs:-?} runs, ${rate:-?} per second"
    fi
done
exit $status
