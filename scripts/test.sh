#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:  scripts/test.sh
# The tests start their own X servers; no display is needed. With CI set
# (as CI runs it) warnings are errors and the code is also built with Clang.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ -n "${CI:-}" ]; then
    scripts/install-deps.sh clang
    cmake --preset ci
    cmake --build --preset ci
    ctest --preset ci --parallel "$jobs"
    cmake --preset ci-clang
    cmake --build --preset ci-clang
    ctest --preset ci-clang --parallel "$jobs"
else
    scripts/install-deps.sh
    cmake --preset default
    cmake --build --preset default
    ctest --preset default --parallel "$jobs"
fi
