#!/usr/bin/env bash
# Installs what is missing, builds, and runs zerthavel:  scripts/run.sh [toolkit options]
# On a machine with no reachable X display it runs the program on a virtual
# X server for a few seconds instead and saves what the window showed as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --build-and-run
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec build/zerthavel "$@"
fi

screenshot=build/zerthavel-screenshot.png
echo "No X display reachable: running zerthavel on a virtual X server for 3 seconds."
workdir=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$workdir"
}
trap cleanup EXIT

# The screen is exactly the window's size and place, so the whole screen is
# the window. Xvfb picks a free display and writes its number to fd 3.
Xvfb -displayfd 3 -screen 0 700x500x24 -nolisten tcp 3>"$workdir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$workdir/display" ] && break
    sleep 0.1
done
[ -s "$workdir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n1 "$workdir/display")"

DISPLAY=$display build/zerthavel "$@" &
program_pid=$!
sleep 3
if ! kill -0 "$program_pid" 2>/dev/null; then
    wait "$program_pid" || true
    echo "zerthavel ended early" >&2
    exit 1
fi
import -display "$display" -window root "$screenshot"
echo "What the window showed: $screenshot"
