#!/usr/bin/env bash
# Checks the formatting of the C++ files changed since the previous commit (or all, with --all).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
if [ "${1:-}" = "--all" ] || ! git rev-parse HEAD~1 >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t files < <(git diff --name-only --diff-filter=d HEAD~1 -- '*.cpp' '*.h')
fi
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "format check failed: run clang-format -i on the files above"
    exit 1
fi
