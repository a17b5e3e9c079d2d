#!/usr/bin/env bash
# Makes the Debian package and checks it:  scripts/package.sh [--install]
# lintian must report no error; with --install it is installed with apt-get,
# its binary checked with hardening-check and its desktop entry validated,
# and the installed program started once on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh dpkg-dev lintian devscripts desktop-file-utils xdotool
cmake --preset default >/dev/null
cmake --build --preset default
(cd build && rm -f zerthavel_*.deb && cpack -G DEB >/dev/null)
deb=$(ls build/zerthavel_*.deb)
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "lintian:"
lintian --fail-on error "$deb"

[ "${1:-}" = --install ] || exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y "./$deb"
# Control-flow protection is left out of the check: it needs every object
# linked in, Debian's own start files among them, built for it, so
# hardening-check finds it in no bookworm binary (glxgears included).
hardening-check --nocfprotection /usr/bin/zerthavel
desktop-file-validate /usr/share/applications/zerthavel.desktop
test -f /usr/share/man/man1/zerthavel.1.gz
test -f /usr/share/icons/hicolor/256x256/apps/zerthavel.png

# The installed program opens its window on a virtual X server and quits on Esc.
workdir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$workdir"' EXIT
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$workdir/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$workdir/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$workdir/display")"
/usr/bin/zerthavel &
program=$!
xdotool search --sync --onlyvisible --name '^Zerthavel$' >/dev/null
xdotool mousemove 50 50 key Escape
wait "$program"
echo "installed zerthavel ran and quit with status $?"
