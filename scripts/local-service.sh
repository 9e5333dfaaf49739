# Shared by run.sh and startup-figure.sh (sourced): a local service of tools/ (calendar or Dropbox) for one session.

# launch_local_service SERVICE CONFIG LOG [OPTION...]: starts the service with the options, which writes its
# settings ([service], and with --sample-user a first user; or [dropbox]) into CONFIG, and waits until it says it
# listens. Sets service_pid. Fails quietly when the service ends first (a port taken, for one); the log says why.
launch_local_service() {
    local executable="$1" config="$2" log="$3" tries=0
    shift 3
    if [ ! -x "$executable" ]; then
        echo "local service: $executable is not built" >"$log"
        return 1
    fi
    # The log exists before the service starts, so it can be read at once.
    : >"$log"
    "$executable" --config-out "$config" "$@" >>"$log" 2>&1 &
    service_pid=$!
    until grep -q 'listening' "$log"; do
        if ! kill -0 "$service_pid" 2>/dev/null || [ $((tries += 1)) -gt 300 ]; then
            stop_local_service "$service_pid"
            service_pid=""
            return 1
        fi
        sleep 0.1
    done
}

# start_local_service SERVICE CONFIG LOG [OPTION...]: as launch_local_service, saying on the error output why the
# service did not start.
start_local_service() {
    if ! launch_local_service "$@"; then
        echo "local service: it did not start:" >&2
        cat "$3" >&2
        return 1
    fi
}

# stop_local_service PID: stops the service started above (nothing when PID is empty).
stop_local_service() {
    local pid="$1"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    fi
}
