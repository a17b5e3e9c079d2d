#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:
#   scripts/test.sh [--all | --architectures [OPTION...] [ARCH...]]
# The tests start their own X servers; no display is needed.
# --all runs CI's pipeline instead (ci/pipeline.sh; .ci/run calls it so).
# --architectures [OPTION...] builds and tests the Debian package on each
# release architecture instead (ci/architectures.sh; not part of --all).
# ZERTHAVEL_TEST_PRESET, a test preset of CMakePresets.json, selects the
# tests of the plain run, for machines where the whole suite does not fit
# (`emulated`: arm64 under emulation, in ci/test-fresh.sh); unset,
# every test runs (`default`).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# The same in every environment: a shell or CI service that sets CI gets the
# same tests as anyone else; the pipeline is asked for by name.
if [ "${1:-}" = --all ]; then
    exec ci/pipeline.sh
fi
if [ "${1:-}" = --architectures ]; then
    exec ci/architectures.sh "${@:2}"
fi
preset=${ZERTHAVEL_TEST_PRESET:-default}
# The emulated selection runs no case on the other desktops: their
# packages (KDE's and GNOME's among them) would only cost minutes of
# emulated installing.
if [ "$preset" = emulated ]; then
    scripts/install-deps.sh --every-run-desktops
else
    scripts/install-deps.sh
fi
# The Windows program, cross-built, and the page for the web, built with
# this Debian release's Emscripten (amd64 only), so that the Linux
# build's tests run the one under Wine and open the other in headless
# Chromium; a release without Emscripten leaves the page's tests out,
# saying so (build-web.sh's status 2).
windows=() web=()
if [ "$(uname -m)" = x86_64 ]; then
    scripts/build-windows.sh
    windows=(-DZERTHAVEL_WINDOWS_EXE="$PWD/build/windows/zerthavel.exe")
    web_status=0
    scripts/build-web.sh || web_status=$?
    if [ "$web_status" -eq 0 ]; then
        web=(-DZERTHAVEL_WEB_DIR="$PWD/build/web")
    elif [ "$web_status" -eq 2 ]; then
        echo "test.sh: no Emscripten on this Debian release: the web page's tests are left out"
    else
        exit "$web_status"
    fi
else
    echo "test.sh: the Windows program and the page are skipped on $(uname -m): they are made on amd64 only"
fi
cmake --preset default "${windows[@]}" "${web[@]}"
cmake --build --preset default
[ "$preset" = default ] || echo "Running the tests of the test preset $preset"
# The results land in build/junit.xml, which ci/results_table.py
# prints as tables.
ctest --preset "$preset" --parallel "$jobs"
