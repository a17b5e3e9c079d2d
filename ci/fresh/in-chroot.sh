#!/bin/bash
# One step of the quick start, run inside a fresh machine's chroot from the
# clone's top, as a newcomer would:
#   ci/fresh/in-chroot.sh run|test|desktops|windows|web
# run and test are the README's two commands; after run,
# ci/fresh/check-screenshot.sh checks that the screenshot it saved shows
# the lit cubes. desktops, windows and web print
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
desktops | windows | web) exec ci/results-table.sh "$1" ;;
*)
    echo "usage: $0 run|test|desktops|windows|web" >&2
    exit 2
    ;;
esac
