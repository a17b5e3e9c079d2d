#!/usr/bin/env bash
# Installs, through apt-get, whatever of the packages below is missing on a
# Debian machine: the compiler and CMake, freeglut, GLU and Mesa's software
# renderer, GoogleTest, the X server and tools of the headless run, and what
# the tests run the program under: window managers and desktops, Xwayland and
# apitrace.   scripts/install-deps.sh [--build-and-run] [PACKAGE...]
# --build-and-run leaves out what only the tests run (scripts/run.sh needs no
# desktop to show the window). Extra package names may be given as arguments.
set -euo pipefail

only_build_and_run=
if [ "${1:-}" = --build-and-run ]; then
    only_build_and_run=1
    shift
fi

packages=(
    g++ cmake ninja-build             # build
    freeglut3-dev libglu1-mesa-dev    # GLUT and GLU, with GL's headers
    libgl1-mesa-dri                   # Mesa's llvmpipe software renderer
    libgtest-dev libpng-dev           # tests; their failure screenshots
    libx11-dev libxtst-dev            # tests read windows and type via XTEST
    xvfb xauth x11-utils x11-xkb-utils xkb-data # a virtual X server, xdpyinfo
    imagemagick                       # the headless run's screenshot
    "$@"
)
if [ -z "$only_build_and_run" ]; then
    packages+=(
        openbox                           # the window manager of the end-to-end tests
        mutter kwin-x11 kwin-style-breeze xfwm4 fluxbox i3-wm sway # the desktops they also run on
        libkf5globalaccel-bin             # KWin's shortcut daemon (Debian 13: brings kglobalacceld)
        xwayland dbus-x11 wmctrl xdotool  # Xwayland, session bus, trying desktops by hand
        apitrace apitrace-tracers         # the call-stream tests: trace, dump, replay
    )
fi

missing=()
for package in "${packages[@]}"; do
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"

# Font packages are set up after fontconfig, so its caches of their folders are
# stale now; bring them up to date here rather than in the first program that
# loads fonts (openbox, while it starts).
if command -v fc-cache >/dev/null; then
    "${sudo[@]}" fc-cache
fi
