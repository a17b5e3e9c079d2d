#!/bin/bash
# One step of the quick start, run inside a fresh machine's chroot from the
# clone's top, as a newcomer would:
#   ci/fresh/in-chroot.sh run|test|stacks|engines|package|desktops|windows|web|gl-stacks
# run and test are the README's two commands; after run,
# ci/fresh/check-screenshot.sh checks that the screenshot it saved shows
# the lit cubes. stacks, after test, runs the tests again on zink (on
# lavapipe, whose Vulkan driver it installs) through scripts/gl-stacks.sh,
# and the frame comparison of the three stacks; gl-stacks prints their table.
# engines installs the other two browser engines (WebKitGTK, Firefox ESR)
# and runs the page's cases in them, into build/junit-engines.xml, which the
# web table reads beside the run's own record.
# package builds the Debian package of this release (scripts/package.sh,
# without its tests, which test has just run with this compiler) and checks
# it with this release's lintian (ci/debian-checks.sh lintian), keeping
# both in build/package/. desktops, windows and web print
# the desktop table, the Windows program's and the page's tables of the tests
# just run, from their record (build/junit.xml). ci/test-fresh.sh starts it under
# ci/fresh/sandbox.sh with a clean environment (no DISPLAY, no CI).
set -euo pipefail
cd "$(dirname "$0")/../.."

# A read-only sysfs of its own where the kernel allows one (it does not in
# the emulation's user namespace, which shares the machine's network).
if [ -d /sys ] && ! mountpoint -q /sys; then
    mount -t sysfs -o ro,nosuid,nodev,noexec fresh-sys /sys 2>/dev/null || true
fi

case "${1:-}" in
run)
    # With no display, run.sh saves what the window showed: it must show
    # the lit cubes.
    scripts/run.sh
    exec ci/fresh/check-screenshot.sh
    ;;
test) exec scripts/test.sh ;;
stacks)
    # lavapipe, glxinfo and Python (the frame comparison's), which the
    # project's own dependencies leave out: a newcomer's machine has none of
    # them. The build is configured again, to take the comparison in.
    export DEBIAN_FRONTEND=noninteractive
    needed=(mesa-vulkan-drivers mesa-utils python3)
    apt-get install -y --no-install-recommends "${needed[@]}" >/dev/null 2>&1 ||
        { apt-get update >/dev/null && apt-get install -y --no-install-recommends "${needed[@]}" >/dev/null; }
    cmake build >/dev/null
    cmake --build build --parallel "$(nproc)"
    status=0
    scripts/gl-stacks.sh zink build "$(nproc)" || status=$?
    # Verbose: each pair's differences, frame by frame, go into the log.
    ctest --test-dir build -L '^stacks$' --verbose || status=$?
    exit "$status"
    ;;
engines)
    tests/web/install-engines.sh
    # Configured again, to take the engines' cases in.
    cmake build >/dev/null
    exec ctest --test-dir build -L 'web-webkit|web-gecko' --parallel "$(nproc)" \
        --output-junit junit-engines.xml
    ;;
package)
    DEB_BUILD_OPTIONS=nocheck scripts/package.sh
    exec ci/debian-checks.sh lintian build/package/zerthavel_*.changes build/package/debian-checks.txt
    ;;
gl-stacks) exec scripts/gl-stacks.sh --table build ;;
web)
    records=(build/junit.xml)
    [ ! -s build/junit-engines.xml ] || records+=(build/junit-engines.xml)
    exec ci/results_table.py web "${records[@]}"
    ;;
desktops | windows) exec ci/results_table.py "$1" ;;
*)
    echo "usage: $0 run|test|stacks|engines|package|desktops|windows|web|gl-stacks" >&2
    exit 2
    ;;
esac
