#!/usr/bin/env bash
# Installs what is missing, builds optimised in a tree of its own, and runs
# the benchmark:
#   scripts/bench.sh [--quick]
# Prints a table; writes it and a plot to build/benchmark/results/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh python3 mesa-utils xdotool gnuplot-nox valgrind
cmake -S . -B build/benchmark -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build build/benchmark --target zerthavel swap_counter frame_capture clear_swap \
    cheapest_same_picture >/dev/null
exec python3 bench/run_bench.py build/benchmark build/benchmark/results "$@"
