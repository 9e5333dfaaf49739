#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test:
#   1. the full build with warnings as errors, all tests (GUI tests in a virtual X server);
#   2. the libraries and their tests under AddressSanitizer + UndefinedBehaviorSanitizer;
#   3. each fuzz target for a bounded time (FUZZ_SECONDS, default 30).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh

export QTWEBENGINE_DISABLE_SANDBOX=1
status=0

echo "=== build and test (warnings as errors)"
bash scripts/build.sh "$root/build" -DKOVELA_WERROR=ON
bash scripts/check-format.sh || status=1
(cd build && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 300) || status=1
# Every code and token the local Dropbox service issues holds "kovela-local."; none may reach any test's output.
if grep -q 'kovela-local\.' build/Testing/Temporary/LastTest.log; then
    # The line numbers only: the lines themselves would print the codes again.
    echo "a Dropbox code or token reached the console output of the tests, build/Testing/Temporary/LastTest.log" \
        "lines $(grep -n 'kovela-local\.' build/Testing/Temporary/LastTest.log | cut -d: -f1 | tr '\n' ' ')"
    status=1
fi

echo "=== sanitizers (ASan + UBSan), libraries"
BUILD_TYPE=Debug bash scripts/build.sh "$root/build-asan" -DKOVELA_SANITIZE=ON -DKOVELA_BUILD_APP=OFF \
    -DKOVELA_BUILD_BENCHMARKS=OFF -DKOVELA_WERROR=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -L lib --timeout 600) || status=1

echo "=== fuzzing"
bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}" || status=1

if [ $status -ne 0 ]; then
    echo "TESTS FAILED"
fi
exit $status
