#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:  scripts/test.sh [--all]
# The tests start their own X servers; no display is needed.
# --all (and CI, which sets CI) adds everything CI vouches for: the README's
# two commands on fresh Debian 12, 13 and testing machines, and on Debian 12
# for arm64 under emulation (scripts/test-fresh.sh),
# warnings as errors with GCC and Clang, clang-format, clang-tidy,
# cppcheck and shellcheck, the sanitizer build, the soak tests, and the
# Debian package, installed, and built twice to the same bytes.
# ZERTHAVEL_TEST_PRESET, a test preset of CMakePresets.json, selects the
# tests of the plain run, for machines where the whole suite does not fit
# (`emulated`: arm64 under emulation, in scripts/test-fresh.sh); unset,
# every test runs (`default`).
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
    preset=${ZERTHAVEL_TEST_PRESET:-default}
    # The emulated selection runs no case on the other desktops: their
    # packages (KDE's and GNOME's among them) would only cost minutes of
    # emulated installing.
    if [ "$preset" = emulated ]; then
        scripts/install-deps.sh --every-run-desktops
    else
        scripts/install-deps.sh
    fi
    cmake --preset default "${windows[@]}"
    cmake --build --preset default
    [ "$preset" = default ] || echo "Running the tests of the test preset $preset"
    # The results land in build/junit.xml, which scripts/results-table.sh
    # prints as tables.
    ctest --preset "$preset" --parallel "$jobs"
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
step scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind shellcheck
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
