#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs the
# gl and e2e tests, the latter on a bare server and under openbox (the other
# desktops exercise the same program code and only slow the run):
#   ci/sanitize.sh
# Mesa's driver is preloaded so that LeakSanitizer can name it in the
# suppressions (it is unloaded before the leak check otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."

driver=/usr/lib/$(gcc -print-multiarch)/dri/swrast_dri.so
[ -f "$driver" ] || { echo "Mesa's software driver not found at $driver" >&2; exit 1; }
cmake --preset asan
cmake --build --preset asan
LD_PRELOAD=$driver ctest --preset asan --parallel "$(nproc)"
