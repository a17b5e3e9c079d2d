#!/usr/bin/env bash
# Makes packaging/zerthavel.ico, the Windows program's icon, from the
# packaging icon: scripts/make-icon.sh
# The .ico is kept in the repository so that a build on Windows needs no
# image tools. It holds the sizes Windows picks from (16 and 32 for title
# bars and lists, 48 for icon views, 256 for large views, that one stored as
# PNG as Windows expects); needs ImageMagick and icoutils.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 32 48; do
    convert packaging/zerthavel.png -resize "${size}x${size}" "$work/$size.png"
done
icotool --create --bit-depth=32 --output=packaging/zerthavel.ico \
    "$work/16.png" "$work/32.png" "$work/48.png" --raw=packaging/zerthavel.png
icotool --list packaging/zerthavel.ico
