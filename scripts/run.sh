#!/usr/bin/env bash
# Sets up the machine, builds, and starts the application.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
bash scripts/build.sh "$root/build"
if [ ! -x "$root/build/app/kovela" ]; then
    echo "run: the application is not built yet; the libraries and tools are built in build/"
    exit 0
fi
exec "$root/build/app/kovela" "$@"
