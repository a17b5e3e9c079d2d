#!/usr/bin/env bash
# Installs, through apt-get, whatever of the packages below is missing on a
# Debian machine: the compiler and CMake, freeglut, GLU and Mesa's software
# renderer, GoogleTest, the X server and tools of the headless run, and what
# the tests run the program under: the desktops of tests/e2e/harness/desktops.tsv
# (window managers, compositors, Xwayland) and apitrace.
#   scripts/install-deps.sh [--build-and-run | --every-run-desktops] [PACKAGE...]
# --build-and-run leaves out what only the tests run (scripts/run.sh needs no
# desktop to show the window). --every-run-desktops installs only the
# desktops that every run covers (every_run in the table), for a run whose
# tests leave the others out (the test preset `emulated`). Extra package
# names may be given as arguments.
set -euo pipefail

only_build_and_run='' every_run_only=''
case "${1:-}" in
--build-and-run) only_build_and_run=1 && shift ;;
--every-run-desktops) every_run_only=1 && shift ;;
esac

base=(
    g++ cmake ninja-build             # build
    freeglut3-dev libglu1-mesa-dev    # GLUT and GLU, with GL's headers
    libx11-dev                        # Xlib: the program's error handler, the tests' reading
    libgl1-mesa-dri                   # Mesa's llvmpipe software renderer
    libgtest-dev libpng-dev           # tests; their failure screenshots
    libxtst-dev                       # the tests type through XTEST
    xvfb xauth x11-utils x11-xkb-utils xkb-data # a virtual X server, xdpyinfo
    imagemagick                       # the headless run's screenshot
    "$@"
)

# shellcheck source=scripts/lib/sudo.sh
source "$(dirname "$0")/lib/sudo.sh"
updated=
# Brings apt's package lists up to date. DPkg::Lock::Timeout makes apt-get
# wait for dpkg's locks, but not for the lists' own lock, which apt-get
# update gives up on at once while another apt-get update (a second run of
# these scripts, the machine's daily apt job) holds it: that is tried again
# until it is free, for up to ten minutes. Any other failure ends it.
update_lists() {
    local log status waited=0
    log=$(mktemp)
    while :; do
        status=0
        "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update 2>"$log" || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge 600 ]; then
            cat "$log" >&2
            rm -f "$log"
            return "$status"
        fi
        [ "$waited" -gt 0 ] || echo "install-deps.sh: another apt holds the package lists; waiting for it" >&2
        sleep 1
        waited=$((waited + 1))
    done
}
# Installs those of the packages given that are not installed yet.
install_missing() {
    local package missing=()
    for package in $(printf '%s\n' "$@" | awk '!seen[$0]++'); do
        if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    # Another apt (a second run of these scripts, unattended upgrades) may
    # hold its locks for a while: this waits for it rather than failing.
    if [ -z "$updated" ]; then
        update_lists
        updated=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
}

# CMake first: it reads the desktops' table.
install_missing "${base[@]}"
if [ -z "$only_build_and_run" ]; then
    # The desktops' packages and helpers.
    mapfile -t desktop_packages < <(cmake -DCOLUMNS=every_run,packages,helpers \
        -P "$(dirname "$0")/../tests/e2e/harness/desktop_table.cmake" |
        awk -F'\t' -v every_run_only="$every_run_only" 'every_run_only == "" || $1 == "yes"' |
        cut -f2- | tr '\t ' '\n' | grep -vx -- '-')
    install_missing \
        "${desktop_packages[@]}" \
        dbus-x11 wmctrl xdotool \
        apitrace apitrace-tracers
fi
[ -n "$updated" ] || exit 0

# Font packages are set up after fontconfig, so its caches of their folders are
# stale now; bring them up to date here rather than in the first program that
# loads fonts (openbox, while it starts).
if command -v fc-cache >/dev/null; then
    "${sudo[@]}" fc-cache
fi
