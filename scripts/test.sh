#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:  scripts/test.sh [--all]
# The tests start their own X servers; no display is needed.
# --all (and CI, which sets CI) adds everything CI vouches for: the README's
# two commands on fresh Debian 12, 13 and testing machines, and on Debian 12
# for arm64 under emulation (scripts/test-fresh.sh),
# warnings as errors with GCC and Clang, clang-format, clang-tidy and
# cppcheck, the sanitizer build, the soak tests, and the Debian package,
# installed, and built twice to the same bytes.
# ZERTHAVEL_TEST_LABELS and ZERTHAVEL_TEST_EXCLUDE_LABELS, ctest label
# regexes (ctest -L and -LE), select test groups in the plain run, for
# machines where the whole suite does not fit (arm64 under emulation, in
# scripts/test-fresh.sh); unset, every test runs.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
# The Windows program is cross-built first (amd64 only), so that the Linux
# build's tests check it too.
windows=()
if [ "$(uname -m)" = x86_64 ]; then
    scripts/build-windows.sh
    windows=(-DZERTHAVEL_WINDOWS_EXE="$PWD/build/windows/zerthavel.exe")
else
    echo "test.sh: the Windows build is skipped on $(uname -m): it is made on amd64 only"
fi

if [ -z "${CI:-}" ] && [ "${1:-}" != --all ]; then
    scripts/install-deps.sh
    cmake --preset default "${windows[@]}"
    cmake --build --preset default
    selection=()
    if [ -n "${ZERTHAVEL_TEST_LABELS:-}" ]; then
        selection+=(-L "$ZERTHAVEL_TEST_LABELS")
    fi
    if [ -n "${ZERTHAVEL_TEST_EXCLUDE_LABELS:-}" ]; then
        selection+=(-LE "$ZERTHAVEL_TEST_EXCLUDE_LABELS")
    fi
    if [ ${#selection[@]} -gt 0 ]; then
        echo "Running the tests labelled ${ZERTHAVEL_TEST_LABELS:-(any)}," \
            "except ${ZERTHAVEL_TEST_EXCLUDE_LABELS:-(none)}"
    fi
    ctest --preset default --parallel "$jobs" "${selection[@]}"
    exit 0
fi

# The whole run's time, for CI's budget (test-fresh.sh prints its own), and
# each step's, to see where it goes.
trap 'echo "test.sh --all: $((SECONDS / 60))m$((SECONDS % 60))s in all"' EXIT
step() {
    local start=$SECONDS status=0
    "$@" || status=$?
    echo "test.sh --all: $* took $(((SECONDS - start) / 60))m$(((SECONDS - start) % 60))s"
    return "$status"
}
step scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind
# Every test, with GCC, on fresh Debian 12, 13 and testing machines, and the
# groups that fit under emulation on Debian 12 for arm64: a clean clone of
# the commit under test, set up by the README's own commands.
step scripts/test-fresh.sh --parallel bookworm trixie forky bookworm:arm64
# Here the GCC build proves its warnings; its tests ran in the fresh
# machines above. Clang builds and runs them again.
step cmake --preset ci
step cmake --build --preset ci
step cmake --preset ci-clang "${windows[@]}"
step cmake --build --preset ci-clang
step ctest --preset ci-clang --parallel "$jobs"
step scripts/lint.sh build/ci
step scripts/package.sh --install
step scripts/check-reproducible.sh
step scripts/sanitize.sh
step cmake --preset soak
step cmake --build --preset soak
step ctest --preset soak --parallel "$jobs"
