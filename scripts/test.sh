#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test:  scripts/test.sh [--all]
# The tests start their own X servers; no display is needed.
# --all adds everything CI vouches for (CI runs it: .ci/run): the README's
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

# The same in every environment: a shell or CI service that sets CI gets the
# same tests as anyone else; the pipeline is asked for by name.
if [ "${1:-}" != --all ]; then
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
    # The results land in build/junit.xml, which scripts/results-table.sh
    # prints as tables.
    ctest --preset "$preset" --parallel "$jobs"
    exit 0
fi

# The whole run's time, for CI's budget, and each step's, to see where it
# goes (test-fresh.sh prints each fresh machine's). They are also kept as
# the run's record, build/ci-run.md: the commit, the date, the machine, each
# step with its time and result, and the fresh machines' table.
fresh=
mkdir -p build
record=build/ci-run.md
steps_record=build/ci-run-steps.md
: >"$steps_record"
took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# shellcheck disable=SC2317 # run by the EXIT trap
finish() {
    local status=$?
    if [ -n "$fresh" ]; then
        kill -TERM "$fresh" 2>/dev/null && wait "$fresh" 2>/dev/null
        echo "test.sh --all: stopped the fresh machines; what they printed:"
        cat "$fresh_log"
    fi
    echo "test.sh --all: $(took "$SECONDS") in all"
    {
        echo "# A run of scripts/test.sh --all"
        echo
        echo "Commit $(git rev-parse --short=12 HEAD) ($(git log -1 --format=%s)), run $(date -u '+%Y-%m-%d %H:%M') UTC."
        echo "Machine: $(uname -m) Linux $(uname -r | cut -d- -f1), $(nproc) cores usable" \
            "($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)), $(($(sed -n 's/^MemTotal: *\([0-9]*\) kB/\1/p' /proc/meminfo) / 1048576)) GiB."
        echo "Result: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (exit status $status)") in $(took "$SECONDS")."
        echo
        echo "| step | took | result |"
        echo "| --- | --- | --- |"
        cat "$steps_record"
        if [ -s build/fresh/platforms.md ]; then
            echo
            echo "## The fresh machines"
            echo
            cat build/fresh/platforms.md
        fi
    } >"$record"
    echo "test.sh --all: the run's record is in $record"
    exit "$status"
}
trap finish EXIT
step() {
    local start=$SECONDS status=0
    "$@" || status=$?
    echo "test.sh --all: $* took $(took $((SECONDS - start)))"
    echo "| \`$*\` | $(took $((SECONDS - start))) | $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") |" >>"$steps_record"
    return "$status"
}
# What this machine's steps and the fresh machines' making need, first: no
# apt of this machine's runs beside the fresh machines then.
step scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind shellcheck \
    mmdebstrap bubblewrap debian-archive-keyring qemu-user-static
# Every test, with GCC, on fresh Debian 12, 13 and testing machines (the
# Windows program and the page built and tested there), and the groups that
# fit under emulation on Debian 12 for arm64: a clean clone of the commit
# under test, set up by the README's own commands. They run in the
# background, and this machine's own steps beside them: the fresh machines
# spend long stretches in one-threaded dpkg, mostly emulated, and these fill
# the cores meanwhile. What they print comes at the end.
fresh_log=build/test-fresh.log
start_fresh=$SECONDS
scripts/test-fresh.sh --parallel bookworm trixie forky bookworm:arm64 >"$fresh_log" 2>&1 &
fresh=$!
# The GCC build proves its warnings, and holds the soak tests; the Clang
# build proves its own and runs the tests again with the program it built.
# The Windows program and the page are not built here: they are no
# compiler's of this machine, and the fresh Debian 12 machine proved the
# same ones.
step cmake --preset ci
step cmake --build --preset ci
step cmake --preset ci-clang
step cmake --build --preset ci-clang
step ctest --preset ci-clang --parallel "$jobs"
step scripts/lint.sh build/ci
step scripts/package.sh --install
step scripts/check-reproducible.sh
step scripts/sanitize.sh
step ctest --preset ci-soak --parallel "$jobs"
status=0
wait "$fresh" || status=$?
fresh=
echo "test.sh --all: scripts/test-fresh.sh --parallel bookworm trixie forky bookworm:arm64 took" \
    "$(took $((SECONDS - start_fresh))), exit status $status"
echo "| \`scripts/test-fresh.sh --parallel bookworm trixie forky bookworm:arm64\`, in the background from the start | $(took $((SECONDS - start_fresh))) | $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") |" >>"$steps_record"
cat "$fresh_log"
exit "$status"
