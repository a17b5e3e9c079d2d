#!/usr/bin/env bash
# Makes the Debian source and binary packages from debian/ and checks them:
#   scripts/package.sh [--install]
# dpkg-buildpackage writes its results beside the tree it builds, so it
# builds a copy of the project as it stands (scripts/snapshot.sh: uncommitted
# changes included) in build/package/ (BUILD_DIR overrides), and everything
# lands there. The build runs the tests that need no window manager, unless
# DEB_BUILD_OPTIONS holds nocheck; missing build dependencies are installed.
# lintian must report no error or warning, and the AppStream metadata in the
# package must validate with no error or warning; with --install it is
# installed with apt-get, its binary checked with hardening-check, its
# desktop entry and metadata validated, and the installed program started
# once on a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."

app_id=org.example.Zerthavel
build=${BUILD_DIR:-build/package}

# What builds and checks the package; the build dependencies that
# debian/control adds (those of the tests) come below.
scripts/install-deps.sh --build-and-run dpkg-dev debhelper lintian devscripts desktop-file-utils appstream xdotool
# shellcheck source=scripts/lib/sudo.sh
source scripts/lib/sudo.sh

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg-architecture -q DEB_HOST_ARCH)
source=$build/zerthavel-$version
mkdir -p "$build"
rm -rf "$source" "$build"/zerthavel_"$version"[._]* "$build"/zerthavel-dbgsym_"$version"_*
scripts/snapshot.sh "$source"

if ! (cd "$source" && dpkg-checkbuilddeps 2>/dev/null); then
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 build-dep -y --no-install-recommends "$(realpath "$source")"
fi
# Parallel as the machine allows, unless DEB_BUILD_OPTIONS says otherwise.
jobs=()
[[ " ${DEB_BUILD_OPTIONS:-} " = *" parallel="* ]] || jobs=(-J"$(nproc)")
(cd "$source" && dpkg-buildpackage -us -uc "${jobs[@]}")

deb=$build/zerthavel_${version}_$arch.deb
changes=$build/zerthavel_${version}_$arch.changes
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "lintian:"
lintian --fail-on error,warning "$changes"

# A scratch folder, and the virtual X server the installed program is
# started on; both go when the script ends.
# shellcheck source=scripts/lib/xvfb.sh
source scripts/lib/xvfb.sh
workdir=$xvfb_dir

# appstreamcli fails on errors and warnings; the output is searched too, so
# that a version that only reports them still fails here.
validate_appstream() {
    local report status=0
    report=$(appstreamcli "$@" 2>&1) || status=$?
    echo "$report"
    [ "$status" -eq 0 ] && ! grep -qE '^[EW]: ' <<<"$report"
}

# The metadata as the package holds it, checked against the desktop entry
# and icon beside it.
echo "AppStream:"
dpkg-deb -x "$deb" "$workdir/root"
validate_appstream validate-tree --no-net "$workdir/root"
validate_appstream validate --no-net "$workdir/root/usr/share/metainfo/$app_id.metainfo.xml"

if [ "${1:-}" != --install ]; then
    echo "Built $deb"
    exit 0
fi
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y "$(realpath "$deb")"
# Control-flow protection is left out of the check: it needs every object
# linked in, Debian's own start files among them, built for it, so
# hardening-check finds it in no Debian 12 or 13 binary (glxgears included).
# Branch protection (BTI and PAC) is AArch64's; the hardening-check of
# Debian 13 asks for it in binaries of every architecture.
checks=(--nocfprotection)
if [ "$arch" != arm64 ] && [[ "$(hardening-check --help 2>&1)" = *--nobranchprotection* ]]; then
    checks+=(--nobranchprotection)
fi
hardening-check "${checks[@]}" /usr/bin/zerthavel
desktop-file-validate "/usr/share/applications/$app_id.desktop"
validate_appstream validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml"
# What software centres read: the installed component, with the icon that
# its desktop entry names.
appstreamcli get "$app_id" | tee "$workdir/component" | sed 's/^/  /'
grep -qx "Icon: zerthavel" "$workdir/component"
test -f /usr/share/man/man1/zerthavel.1.gz
test -f /usr/share/icons/hicolor/256x256/apps/zerthavel.png

# The installed program opens its window on a virtual X server and quits on Esc.
xvfb_start 1024x768
/usr/bin/zerthavel &
xvfb_client=$!
xdotool search --sync --onlyvisible --name '^Zerthavel$' >/dev/null
xdotool mousemove 50 50 key Escape
wait "$xvfb_client"
echo "installed zerthavel ran and quit with status $?"
echo "Built and installed $deb"
