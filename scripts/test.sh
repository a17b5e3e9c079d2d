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
    # The page for the web, built with this Debian release's Emscripten
    # (amd64 only, like the Windows program), so that the Linux build's
    # tests open it in headless Chromium; a release without Emscripten
    # leaves them out, saying so (build-web.sh's status 2).
    web=()
    if [ "$(uname -m)" = x86_64 ]; then
        web_status=0
        scripts/build-web.sh || web_status=$?
        if [ "$web_status" -eq 0 ]; then
            web=(-DZERTHAVEL_WEB_DIR="$PWD/build/web")
        elif [ "$web_status" -eq 2 ]; then
            echo "test.sh: no Emscripten on this Debian release: the web page's tests are left out"
        else
            exit "$web_status"
        fi
    fi
    cmake --preset default "${windows[@]}" "${web[@]}"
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

# The whole run's time, for CI's budget (test-fresh.sh prints its own).
trap 'echo "test.sh --all: $((SECONDS / 60))m$((SECONDS % 60))s in all"' EXIT
scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind
# Every test, with GCC, on fresh Debian 12, 13 and testing machines, and the
# groups that fit under emulation on Debian 12 for arm64: a clean clone of
# the commit under test, set up by the README's own commands.
scripts/test-fresh.sh --parallel bookworm trixie forky bookworm:arm64
# Here the GCC build proves its warnings; its tests ran in the fresh
# machines above. Clang builds and runs them again.
cmake --preset ci
cmake --build --preset ci
cmake --preset ci-clang "${windows[@]}"
cmake --build --preset ci-clang
ctest --preset ci-clang --parallel "$jobs"
scripts/lint.sh build/ci
scripts/package.sh --install
scripts/check-reproducible.sh
scripts/sanitize.sh
cmake --preset soak
cmake --build --preset soak
ctest --preset soak --parallel "$jobs"
