#!/usr/bin/env bash
# Checks that the picture scripts/run.sh saved with no display shows the two
# lit cubes:  ci/fresh/check-screenshot.sh [PNG]
# (default build/zerthavel-screenshot.png). The PNG must be the 700x500
# screen, and a share of its pixels that two cubes in the window's middle
# cover must be lit gold: red above half, blue below half. Measured over a
# whole turn the cubes' gold covers 6.0-6.6% of the screen; a black screen
# has none, and the first frame, drawn before the lights are placed, 1.6%.
# Prints what it measured; fails when the picture is not that. Two
# ImageMagick measurements in one run, no per-pixel expression: it stays
# quick under emulation. ci/fresh/in-chroot.sh runs it after run.sh.
set -euo pipefail

script_name=check-screenshot
# shellcheck source=scripts/lib/messages.sh
source "$(dirname "$0")/../../scripts/lib/messages.sh"

# A PNG given is found from where the script was called; the default from
# the clone's top.
if [ $# -gt 0 ]; then
    png=$1
else
    cd "$(dirname "$0")/../.."
    png=build/zerthavel-screenshot.png
fi
width=700 height=500
# Lit gold's share of the pixels, in percent: at least half the cubes'
# smallest, and well below a screen that is gold all over.
least=3 most=25

[ -s "$png" ] || fail "$png: no picture there"
# ImageMagick 7 calls it magick; 6 (Debian 12) only has convert.
if command -v magick >/dev/null; then
    imagemagick=(magick)
else
    imagemagick=(convert)
fi
# Its format and size; then the gold mask (red above half times blue below
# half) and the mean of it: the share of gold pixels.
if ! measured=$("${imagemagick[@]}" "$png" -format '%m %w %h ' -write info:- \
    \( -clone 0 -channel R -separate +channel -threshold 50% \) \
    \( -clone 0 -channel B -separate +channel -threshold 50% -negate \) \
    -delete 0 -compose multiply -composite -format '%[fx:100*mean]' info:- 2>&1); then
    fail "$png: ImageMagick could not read it: $measured"
fi
read -r format w h gold <<<"$measured"
say "$png: $format ${w}x$h, lit gold (red > 50%, blue < 50%) on $gold% of its pixels (wanted: ${width}x$height, $least-$most%)"
[ "$format" = PNG ] || fail "$png is $format, not PNG"
if [ "$w" != "$width" ] || [ "$h" != "$height" ]; then
    fail "$png is ${w}x$h, not the ${width}x$height screen"
fi
awk -v gold="$gold" -v least="$least" 'BEGIN { exit !(gold >= least) }' ||
    fail "$png shows no lit cubes: lit gold on $gold% of it, under $least% (a black or unlit screen)"
awk -v gold="$gold" -v most="$most" 'BEGIN { exit !(gold <= most) }' ||
    fail "$png is not two cubes on black: lit gold on $gold% of it, over $most%"
say "$png shows the lit cubes"
