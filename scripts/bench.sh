#!/usr/bin/env bash
# Installs what is missing, builds optimised, and runs the benchmark:
#   scripts/bench.sh [--quick]
# Prints a table; writes it and a plot to build/bench-results/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh python3 mesa-utils xdotool gnuplot-nox valgrind
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
exec python3 bench/run_bench.py build build/bench-results "$@"
