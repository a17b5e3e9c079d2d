#!/usr/bin/env bash
# Installs what is missing, builds, and runs zerthavel:  scripts/run.sh [toolkit options]
# On a machine with no reachable X display it runs the program on a virtual
# X server instead until the program has shown its first few frames (counted
# by the swap counter preloaded into it,
# instruments/preload/swap_counter.cpp), then saves what the window showed
# as a PNG. A program that shows no frame within ZERTHAVEL_RUN_LIMIT seconds
# (default 600: a slow, emulated machine takes long for its first) fails the
# run, as does one that ends first.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${ZERTHAVEL_RUN_LIMIT:-600}
case "$limit" in
'' | *[!0-9]*)
    echo "ZERTHAVEL_RUN_LIMIT must be a whole number of seconds, not '$limit'" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh --build-and-run
cmake --preset default >/dev/null
# The program alone, and the swap counter that the headless run watches it
# with: its tests are built by scripts/test.sh, when asked for.
cmake --build --preset default --target zerthavel swap_counter >/dev/null

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec build/zerthavel "$@"
fi

screenshot=build/zerthavel-screenshot.png
# A run that saves nothing leaves no older picture that could pass for its own.
rm -f "$screenshot"
# The frames to wait for: the first is drawn before the window's size has
# placed the lights, and shows the cubes dim; from the second on every frame
# shows them lit. The third leaves a frame to spare.
frames_wanted=3
echo "No X display reachable: running zerthavel on a virtual X server until it has shown $frames_wanted frames."
# shellcheck source=scripts/lib/xvfb.sh
source scripts/lib/xvfb.sh
# The screen is exactly the window's size and place, so the whole screen is
# the window.
xvfb_start 700x500
# The counter's file: a 64-bit count of swapped frames, then the time of the
# first (instruments/preload/shared_state.h), zero-filled; the preload only
# counts, and leaves what is drawn as it is. Its path is relative, to the
# program's working directory, this one: LD_PRELOAD splits at spaces, and the
# clone's own path may hold some. Any other preload given stays.
counter=$xvfb_dir/swaps
head -c 16 /dev/zero >"$counter"
LD_PRELOAD="build/instruments/preload/libswap_counter.so${LD_PRELOAD:+ $LD_PRELOAD}" \
    ZERTHAVEL_SWAP_COUNTER="$counter" build/zerthavel "$@" &
xvfb_client=$!
swaps() {
    local count
    count=$(od -An -t u8 -N8 "$counter")
    echo $((count))
}
deadline=$((SECONDS + limit))
until [ "$(swaps)" -ge "$frames_wanted" ]; do
    if ! kill -0 "$xvfb_client" 2>/dev/null; then
        status=0
        wait "$xvfb_client" || status=$?
        xvfb_client=
        echo "zerthavel ended early (exit status $status, after $(swaps) frames)" >&2
        exit 1
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
        drawn=$(swaps)
        if [ "$drawn" -eq 0 ]; then
            echo "zerthavel drew no frame within the limit of $limit s; no screenshot saved (ZERTHAVEL_RUN_LIMIT sets the limit)" >&2
        else
            echo "zerthavel drew $drawn of the $frames_wanted frames waited for within the limit of $limit s; no screenshot saved (ZERTHAVEL_RUN_LIMIT sets the limit)" >&2
        fi
        exit 1
    fi
    sleep 0.1
done
shown=$(swaps)
import -window root "$screenshot"
echo "What the window showed after $shown frames: $screenshot"
