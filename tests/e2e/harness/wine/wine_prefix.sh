#!/usr/bin/env bash
# Makes the Wine prefix that one test run shares, afresh, or removes it:
#   tests/e2e/harness/wine/wine_prefix.sh make|remove PREFIX
# Making it is slow (several seconds, some 700 MB), so the run makes it once,
# before the first test that runs the .exe, and removes it after the last.
# Either way no wineserver of the prefix is left running.
set -euo pipefail

action=$1
prefix=$2
export WINEPREFIX=$prefix WINEDEBUG=-all

remove() {
    if [ -d "$prefix" ]; then
        wineserver -k 2>/dev/null || true
        rm -rf --one-file-system "$prefix"
    fi
}

case $action in
make)
    remove
    mkdir -p "$(dirname "$prefix")"
    # No display: the prefix needs none, and it is made the same on every
    # machine. wineboot returns before its server has written the registry.
    env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init
    wineserver -w
    test -f "$prefix/system.reg"
    ;;
remove)
    remove
    ;;
*)
    echo "usage: $0 make|remove PREFIX" >&2
    exit 2
    ;;
esac
