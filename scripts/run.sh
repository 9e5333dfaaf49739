#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application.
# When no service configuration exists ([service] in ~/.config/Sorbel/Kovela.conf or /etc/xdg/Sorbel/Kovela.conf),
# the local calendar service of tools/ stands in for the real one, and without a [dropbox] configuration the local
# Dropbox service (sample team space, sign-in page that answers at once) stands in for Dropbox: they run for as
# long as the application does, and the application reads a temporary configuration pointing at them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh "$root/build"
app="$root/build/app/kovela"
service="$root/build/tools/calendar-service/kovela-calendar-service"
dropbox_service="$root/build/tools/dropbox-service/kovela-dropbox-service"
if [ ! -x "$app" ]; then
    echo "run: the application is not built yet; the libraries and tools are built in build/"
    exit 0
fi
# The web engine's sandbox cannot run as root: the engine would refuse to start and leave the window black.
# An ordinary user keeps it.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
    echo "run: running as root, so the web engine's sandbox is off (it cannot run as root); run as an ordinary user to keep it"
fi

user_config="${XDG_CONFIG_HOME:-$HOME/.config}/Sorbel/Kovela.conf"
has_config() {
    local file
    for file in "$user_config" /etc/xdg/Sorbel/Kovela.conf; do
        if [ -f "$file" ] && grep -q "^[[:space:]]*\[$1\][[:space:]]*\$" "$file"; then
            return 0
        fi
    done
    return 1
}
if has_config service && has_config dropbox; then
    exec "$app" "$@"
fi

# shellcheck source=scripts/local-service.sh
source "$root/scripts/local-service.sh"
tmp="$(mktemp -d)"
service_pid=""
calendar_pid=""
dropbox_pid=""
cleanup() {
    stop_local_service "$calendar_pid"
    stop_local_service "$dropbox_pid"
    stop_local_service "$service_pid" # one whose start failed half-way
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The user's other settings (entity, user) come along; whatever the run changes stays in the temporary copy.
mkdir -p "$tmp/Sorbel"
if [ -f "$user_config" ]; then
    cp "$user_config" "$tmp/Sorbel/Kovela.conf"
fi
if ! has_config service; then
    start_local_service "$service" "$tmp/Sorbel/Kovela.conf" "$tmp/service.log"
    calendar_pid="$service_pid"
    echo "run: no service configuration found; starting the application against the local calendar service"
    echo "run: $(grep -m1 'listening' "$tmp/service.log")"
fi
if ! has_config dropbox; then
    # The tokens it issued stay good across runs, as a kept sign-in does with Dropbox.
    start_local_service "$dropbox_service" "$tmp/Sorbel/Kovela.conf" "$tmp/dropbox.log" \
        --keep-tokens "${XDG_STATE_HOME:-$HOME/.local/state}/kovela/local-dropbox-tokens.json"
    dropbox_pid="$service_pid"
    echo "run: no [dropbox] configuration found; the local Dropbox service stands in (sign-in answers at once)"
    echo "run: $(grep -m1 'listening' "$tmp/dropbox.log")"
fi
echo "run: temporary configuration: $tmp/Sorbel/Kovela.conf (removed on exit)"

status=0
XDG_CONFIG_HOME="$tmp" "$app" "$@" || status=$?
echo "run: the application has ended; stopping the local services"
exit "$status"
