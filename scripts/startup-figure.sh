#!/usr/bin/env bash
# Start-up figure (not a test): launches the application against the local calendar service in a virtual X
# server several times and prints, per run, the time from process start to the calendar page's first finished
# load ("didFinish" of the load whose page is not the password page) and the peak memory of the application's
# whole process tree (browser and renderer processes included), sampled from /proc every 50 ms until a few
# seconds after that load. Every run starts with an empty web profile, so each one answers the password page.
# Usage: scripts/startup-figure.sh [runs, default 5] [build folder, default build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
runs="${1:-5}"
build="${2:-$root/build}"
app="$build/app/kovela"
service="$build/tools/calendar-service/kovela-calendar-service"
settle_seconds=3
timeout_seconds=90

if [ ! -x "$app" ]; then
    echo "startup-figure: $app is not built (scripts/build.sh)" >&2
    exit 1
fi
if ! command -v xvfb-run >/dev/null; then
    echo "startup-figure: xvfb-run is missing (scripts/install-deps.sh)" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# shellcheck source=scripts/local-service.sh
source "$root/scripts/local-service.sh"
tmp="$(mktemp -d)"
service_pid=""
runner_pid=""
cleanup() {
    if [ -n "$runner_pid" ]; then
        kill -- "-$runner_pid" 2>/dev/null || true
        wait "$runner_pid" 2>/dev/null || true
    fi
    stop_local_service "$service_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkdir -p "$tmp/config/Sorbel"
# The figure times the calendar's first load, so a user is chosen beforehand.
start_local_service "$service" "$tmp/config/Sorbel/Kovela.conf" "$tmp/service.log" --sample-user

# The process ids of root and all its descendants.
process_tree() {
    cat /proc/[0-9]*/stat 2>/dev/null | awk -v root="$1" '
        { line = $0; sub(/^.*\) /, "", line); split(line, f, " "); pid = $1; parent[pid] = f[2] }
        END {
            tree[root] = 1
            do {
                grown = 0
                for (p in parent) if (!(p in tree) && (parent[p] in tree)) { tree[p] = 1; grown = 1 }
            } while (grown)
            for (p in tree) print p
        }'
}

# "rss pss" of the tree in KiB: RSS counts shared pages once per process, PSS shares them out.
tree_memory() {
    local pid rss=0 pss=0 value
    for pid in $(process_tree "$1"); do
        value="$(awk '$1 == "VmRSS:" { print $2 }' "/proc/$pid/status" 2>/dev/null || true)"
        rss=$((rss + ${value:-0}))
        value="$(awk '$1 == "Pss:" { print $2 }' "/proc/$pid/smaps_rollup" 2>/dev/null || true)"
        pss=$((pss + ${value:-0}))
    done
    echo "$rss $pss"
}

# Writes the highest "rss pss" seen to $2 while the file $3 exists.
sample_peak() {
    local root="$1" out="$2" flag="$3" peak_rss=0 peak_pss=0 rss pss
    while [ -e "$flag" ]; do
        read -r rss pss < <(tree_memory "$root")
        if [ "$rss" -gt "$peak_rss" ]; then peak_rss=$rss; fi
        if [ "$pss" -gt "$peak_pss" ]; then peak_pss=$pss; fi
        echo "$peak_rss $peak_pss" >"$out"
        sleep 0.05
    done
}

times=()
rss_peaks=()
pss_peaks=()
echo "startup-figure: $runs runs of $app against $(grep -m1 -o 'http://[^ ]*' "$tmp/service.log" | head -n1)"
for run in $(seq 1 "$runs"); do
    dir="$tmp/run-$run"
    mkdir -p "$dir/data" "$dir/cache"
    mkfifo "$dir/out"
    # The wrapper notes the start time and its pid, then becomes the application.
    setsid env XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache" \
        xvfb-run -a -s "-screen 0 1280x1024x24" \
        sh -c 'echo $$ >"$1"; date +%s%N >"$2"; exec "$3"' sh "$dir/pid" "$dir/start" "$app" \
        >"$dir/out" 2>"$dir/err" &
    runner_pid=$!
    exec 3<"$dir/out"
    until [ -s "$dir/pid" ] && [ -s "$dir/start" ]; do sleep 0.01; done
    pid="$(cat "$dir/pid")"
    touch "$dir/sampling"
    echo "0 0" >"$dir/peak"
    sample_peak "$pid" "$dir/peak" "$dir/sampling" &
    sampler_pid=$!

    finish_ns=""
    loaded_ns=""
    while IFS= read -r -t "$timeout_seconds" line <&3; do
        now="$(date +%s%N)"
        case "$line" in
        didFinish*) finish_ns="$now" ;;
        "title : Ouvrir - Kovela") ;;
        "title : "*)
            loaded_ns="${finish_ns:-$now}"
            break
            ;;
        esac
    done
    if [ -n "$loaded_ns" ]; then
        sleep "$settle_seconds"
    fi
    rm -f "$dir/sampling"
    wait "$sampler_pid" 2>/dev/null || true
    kill -- "-$runner_pid" 2>/dev/null || true
    exec 3<&-
    wait "$runner_pid" 2>/dev/null || true
    runner_pid=""

    read -r peak_rss peak_pss <"$dir/peak"
    if [ -z "$loaded_ns" ]; then
        echo "run $run: the calendar page did not load within ${timeout_seconds} s (stderr: $dir/err)"
        tail -n 5 "$dir/err" >&2 || true
        continue
    fi
    ms=$(((loaded_ns - $(cat "$dir/start")) / 1000000))
    times+=("$ms")
    rss_peaks+=("$((peak_rss / 1024))")
    pss_peaks+=("$((peak_pss / 1024))")
    printf 'run %d: calendar loaded after %d ms; peak memory of the process tree: %d MiB RSS, %d MiB PSS\n' \
        "$run" "$ms" "$((peak_rss / 1024))" "$((peak_pss / 1024))"
done

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
if [ ${#times[@]} -eq 0 ]; then
    echo "startup-figure: no run reached the calendar page"
    exit 1
fi
printf 'median of %d runs: %d ms to the calendar page; peak %d MiB RSS, %d MiB PSS\n' "${#times[@]}" \
    "$(median "${times[@]}")" "$(median "${rss_peaks[@]}")" "$(median "${pss_peaks[@]}")"
