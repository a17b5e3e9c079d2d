#!/usr/bin/env bash
# Installs what is missing, builds, and runs zerthavel:  scripts/run.sh [toolkit options]
# On a machine with no reachable X display it runs the program on a virtual
# X server for a few seconds instead and saves what the window showed as a PNG.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --build-and-run
cmake --preset default >/dev/null
# The program alone: its tests are built by scripts/test.sh, when asked for.
cmake --build --preset default --target zerthavel >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec build/zerthavel "$@"
fi

screenshot=build/zerthavel-screenshot.png
echo "No X display reachable: running zerthavel on a virtual X server for 3 seconds."
source scripts/lib/xvfb.sh
# The screen is exactly the window's size and place, so the whole screen is
# the window.
xvfb_start 700x500
build/zerthavel "$@" &
xvfb_client=$!
sleep 3
if ! kill -0 "$xvfb_client" 2>/dev/null; then
    wait "$xvfb_client" || true
    echo "zerthavel ended early" >&2
    exit 1
fi
import -window root "$screenshot"
echo "What the window showed: $screenshot"
