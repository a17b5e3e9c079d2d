#!/usr/bin/env bash
# Runs a selection of the tests again and again, each until it fails or has
# passed ROUNDS times, and writes what came of it to docs/results/repeat.md:
#   scripts/repeat-tests.sh [BUILD_DIR] [ROUNDS] [LABELS]
# BUILD_DIR: a configured and built tree (default build/); ROUNDS: runs of
# each test (default 5); LABELS: a ctest label expression (default the
# cases on the desktops and under the window manager every run covers).
# The tests share the usable cores (nproc: taskset limits them).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh
# shellcheck source=scripts/lib/provenance.sh
source scripts/lib/provenance.sh

build=${1:-build}
rounds=${2:-5}
labels=${3:-^(desktop|window_manager)$}
[ -f "$build/CTestTestfile.cmake" ] ||
    fail "$build is not a configured and built tree (cmake --preset default && cmake --build --preset default)"
[[ $rounds =~ ^[1-9][0-9]*$ ]] || fail "ROUNDS must be a whole number above 0, not '$rounds'"

about=$(provenance)
jobs=$(nproc)
command=(ctest --test-dir "$build" -L "$labels" --repeat "until-fail:$rounds" --parallel "$jobs")
log=$build/repeat-tests.log
say "${command[*]} (log: $log)"
status=0
# With pipefail the pipeline fails with ctest.
"${command[@]}" 2>&1 | tee "$log" || status=$?
summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary: ctest ended early")
failed=$(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - /- /p')

mkdir -p docs/results
{
    echo "# Tests run again and again"
    echo
    echo "$about"
    echo
    echo "Written by \`scripts/repeat-tests.sh\`: each test of the selection runs"
    echo "until it fails or has passed $rounds times, $jobs at a time."
    echo
    echo "    ctest -L '$labels' --repeat until-fail:$rounds --parallel $jobs"
    echo
    echo "Result: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (exit status $status)"): $summary"
    echo "It took $((SECONDS / 60)) min $((SECONDS % 60)) s."
    if [ -n "$failed" ]; then
        echo
        echo "Failed:"
        echo
        echo "$failed"
    fi
} >docs/results/repeat.md
say "the record is in docs/results/repeat.md"
exit "$status"
