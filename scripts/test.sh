#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:  scripts/test.sh [--all]
# The tests start their own X servers; no display is needed.
# --all (and CI, which sets CI) adds everything CI vouches for: warnings as
# errors with GCC and Clang, clang-format, clang-tidy and cppcheck, the
# sanitizer build, the soak tests, and the Debian package, installed.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
if [ -z "${CI:-}" ] && [ "${1:-}" != --all ]; then
    scripts/install-deps.sh
    cmake --preset default
    cmake --build --preset default
    ctest --preset default --parallel "$jobs"
    exit 0
fi

scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind
for preset in ci ci-clang; do
    cmake --preset "$preset"
    cmake --build --preset "$preset"
    ctest --preset "$preset" --parallel "$jobs"
done
scripts/lint.sh build/ci
scripts/package.sh --install
scripts/sanitize.sh
cmake --preset soak
cmake --build --preset soak
ctest --preset soak --parallel "$jobs"
