# Shared by run.sh and startup-figure.sh (sourced): a local service of tools/ (calendar or Dropbox) for one session.

# start_local_service SERVICE CONFIG LOG [OPTION...]: starts the service with the options, which writes its settings
# ([service], and with --sample-user a first user; or [dropbox]) into CONFIG, and waits until it listens.
# Sets service_pid.
start_local_service() {
    local executable="$1" config="$2" log="$3" tries=0
    shift 3
    if [ ! -x "$executable" ]; then
        echo "local service: $executable is not built" >&2
        return 1
    fi
    "$executable" --config-out "$config" "$@" >"$log" 2>&1 &
    service_pid=$!
    until grep -q 'listening' "$log"; do
        if ! kill -0 "$service_pid" 2>/dev/null || [ $((tries += 1)) -gt 100 ]; then
            echo "local service: it did not start:" >&2
            cat "$log" >&2
            return 1
        fi
        sleep 0.1
    done
}

# stop_local_service PID: stops the service started above (nothing when PID is empty).
stop_local_service() {
    local pid="$1"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    fi
}
