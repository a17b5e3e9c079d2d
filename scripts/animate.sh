#!/usr/bin/env bash
# Makes docs/spinning.gif, one whole turn of the cubes as the real program
# draws it:  scripts/animate.sh [OUTPUT.gif]
# The program built by the default preset runs under apitrace on a private
# Xvfb until it has drawn enough frames, Esc ends it, glretrace replays
# every fourth frame and ImageMagick joins them into a looping GIF.
# BUILD_DIR (default build) names the build tree to use.
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-docs/spinning.gif}
build=${BUILD_DIR:-build}
# Frame n shows the cubes turned by n - 1 degrees. Replay draws the first
# frame black, so the loop starts at frame 2 (1 degree) and takes every
# fourth frame up to 358 (357 degrees): 90 pictures 4 degrees apart, and
# the step from the last back to the first is 4 degrees too.
first=2
step=4
last=358
frames_needed=$((last + 3))
delay=5         # hundredths of a second per picture: one turn in 4.5 s
most_bytes=$((1024 * 1024))

scripts/install-deps.sh xdotool
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" --target zerthavel >/dev/null

# ImageMagick 7 calls it magick; 6 (Debian 12) only has convert.
if command -v magick >/dev/null; then
    imagemagick=(magick)
else
    imagemagick=(convert)
fi

source scripts/lib/xvfb.sh
xvfb_start 1024x768
export LIBGL_ALWAYS_SOFTWARE=1

trace=$xvfb_dir/zerthavel.trace
swaps() {
    apitrace dump --color=never --grep='^glXSwapBuffers$' "$trace" 2>/dev/null |
        awk '$2 ~ /^glXSwapBuffers\(/ { print $1 }'
}

apitrace trace -o "$trace" "$build/zerthavel" >"$xvfb_dir/trace.log" 2>&1 &
xvfb_client=$!
# The tracer writes each frame out as it is swapped, so the trace can be
# read while the program still runs: wait until it holds enough frames.
until [ "$(swaps | wc -l)" -ge "$frames_needed" ]; do
    if ! kill -0 "$xvfb_client" 2>/dev/null; then
        cat "$xvfb_dir/trace.log" >&2
        echo "zerthavel ended before drawing $frames_needed frames" >&2
        exit 1
    fi
    sleep 0.2
done
xdotool search --sync --onlyvisible --name '^Zerthavel$' >/dev/null
xdotool mousemove 50 50 key Escape
status=0
wait "$xvfb_client" || status=$?
xvfb_client=
[ "$status" -eq 0 ] || { cat "$xvfb_dir/trace.log" >&2; echo "traced zerthavel ended with status $status" >&2; exit 1; }

# A size report moves the lights for the frame after it; only the first,
# before frame 1, may come before the chosen frames.
first_swap=$(swaps | sed -n 1p)
late_viewports=$(apitrace dump --color=never --grep='^glViewport$' "$trace" 2>/dev/null |
    awk -v after="$first_swap" '$2 ~ /^glViewport\(/ && $1 > after' | wc -l)
[ "$late_viewports" -eq 0 ] ||
    { echo "the window changed size while it was traced; run again" >&2; exit 1; }

# The swap call that ends each chosen frame.
calls=$(swaps | awk -v first="$first" -v step="$step" -v last="$last" \
    'NR >= first && NR <= last && (NR - first) % step == 0 { print $1 }' | paste -sd, -)
glretrace -s "$xvfb_dir/frame-" -S "$calls" "$trace" >"$xvfb_dir/replay.log" 2>&1 ||
    { cat "$xvfb_dir/replay.log" >&2; exit 1; }
pictures=("$xvfb_dir"/frame-*.png)
expected=$(((last - first) / step + 1))
[ "${#pictures[@]}" -eq "$expected" ] ||
    { echo "glretrace wrote ${#pictures[@]} pictures, not $expected" >&2; exit 1; }

# The window's own size. +remap gives the whole loop one palette, made from
# all the pictures together, so that no colour flickers from one picture to
# the next; no dithering, which would add noise that changes every picture.
# After the first picture only the parts that change are stored.
mkdir -p "$(dirname "$output")"
"${imagemagick[@]}" -delay "$delay" -loop 0 "${pictures[@]}" +dither +remap -layers Optimize \
    "$output"
bytes=$(stat -c %s "$output")
echo "Wrote $output: ${#pictures[@]} pictures, $bytes bytes"
[ "$bytes" -le "$most_bytes" ] || { echo "$output is larger than 1 MiB" >&2; exit 1; }
