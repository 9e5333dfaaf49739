#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application.
# When no service configuration exists ([service] in ~/.config/Sorbel/Kovela.conf or /etc/xdg/Sorbel/Kovela.conf),
# the local calendar service of tools/ stands in for the real one, and without a [dropbox] configuration the local
# Dropbox service (sample team space, sign-in page that answers at once) stands in for Dropbox: they run for as
# long as the application does. Their settings go to a file the run command keeps, named to the application by
# KOVELA_SERVICES_FILE; the application's environment is otherwise the user's own, and the choices made in it
# (entity, user) are kept in the user's configuration, as without the run command.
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
state="${XDG_STATE_HOME:-$HOME/.local/state}/kovela"
services="$state/local-services.conf"
mkdir -p "$state"
logs="$(mktemp -d)"
service_pid=""
calendar_pid=""
dropbox_pid=""
cleanup() {
    stop_local_service "$calendar_pid"
    stop_local_service "$dropbox_pid"
    stop_local_service "$service_pid" # one whose start failed half-way
    rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The local calendar service's base URL of the last run: its port is taken again when free, so the user chosen
# then ("userUrl" holds the base) opens again.
web_base() {
    [ -f "$1" ] && sed -n 's|^webBaseUrl=\(http://127\.0\.0\.1:[0-9]*/\)$|\1|p' "$1" | head -n 1
}
kept_base="$(web_base "$services" || true)"
# Only the groups of the services started now.
rm -f "$services"
if ! has_config service; then
    kept_port="${kept_base#http://127.0.0.1:}"
    kept_port="${kept_port%/}"
    if [ -z "$kept_port" ] || ! launch_local_service "$service" "$services" "$logs/service.log" --port "$kept_port"; then
        start_local_service "$service" "$services" "$logs/service.log"
    fi
    calendar_pid="$service_pid"
    base="$(web_base "$services")"
    # The port was taken meanwhile: the user chosen on the former one is kept, on the new one.
    if [ -n "$kept_base" ] && [ "$base" != "$kept_base" ] && [ -f "$user_config" ]; then
        sed -i "s|^userUrl=${kept_base//./\\.}|userUrl=$base|" "$user_config"
    fi
    echo "run: no service configuration found; starting the application against the local calendar service"
    echo "run: $(grep -m1 'listening' "$logs/service.log")"
fi
if ! has_config dropbox; then
    # The tokens it issued stay good across runs, as a kept sign-in does with Dropbox.
    start_local_service "$dropbox_service" "$services" "$logs/dropbox.log" \
        --keep-tokens "$state/local-dropbox-tokens.json"
    dropbox_pid="$service_pid"
    echo "run: no [dropbox] configuration found; the local Dropbox service stands in (sign-in answers at once)"
    echo "run: $(grep -m1 'listening' "$logs/dropbox.log")"
fi
echo "run: local services' settings: $services (kept); your choices are kept in $user_config"

status=0
KOVELA_SERVICES_FILE="$services" "$app" "$@" || status=$?
echo "run: the application has ended; stopping the local services"
exit "$status"
