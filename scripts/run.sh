#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application.
# When no service configuration exists ([service] in ~/.config/Sorbel/Kovela.conf or /etc/xdg/Sorbel/Kovela.conf),
# the local calendar service of tools/ stands in for the real one: it runs for as long as the application does,
# and the application reads a temporary configuration pointing at it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh "$root/build"
app="$root/build/app/kovela"
service="$root/build/tools/calendar-service/kovela-calendar-service"
if [ ! -x "$app" ]; then
    echo "run: the application is not built yet; the libraries and tools are built in build/"
    exit 0
fi

user_config="${XDG_CONFIG_HOME:-$HOME/.config}/Sorbel/Kovela.conf"
has_service_config() {
    local file
    for file in "$user_config" /etc/xdg/Sorbel/Kovela.conf; do
        if [ -f "$file" ] && grep -q '^[[:space:]]*\[service\][[:space:]]*$' "$file"; then
            return 0
        fi
    done
    return 1
}
if has_service_config; then
    exec "$app" "$@"
fi

# shellcheck source=scripts/local-service.sh
source "$root/scripts/local-service.sh"
tmp="$(mktemp -d)"
service_pid=""
cleanup() {
    stop_local_service "$service_pid"
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The user's other settings (entity, user) come along; whatever the run changes stays in the temporary copy.
mkdir -p "$tmp/Sorbel"
if [ -f "$user_config" ]; then
    cp "$user_config" "$tmp/Sorbel/Kovela.conf"
fi
start_local_service "$service" "$tmp/Sorbel/Kovela.conf" "$tmp/service.log"
echo "run: no service configuration found; starting the application against the local calendar service"
echo "run: $(grep -m1 'listening' "$tmp/service.log")"
echo "run: temporary configuration: $tmp/Sorbel/Kovela.conf (removed on exit)"

status=0
XDG_CONFIG_HOME="$tmp" "$app" "$@" || status=$?
echo "run: the application has ended; stopping the local calendar service"
exit "$status"
