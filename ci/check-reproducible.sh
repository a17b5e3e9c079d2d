#!/usr/bin/env bash
# Builds the Debian package twice and checks that the .deb files come out
# byte for byte the same:  ci/check-reproducible.sh
# Both builds start from one snapshot of the project (scripts/snapshot.sh,
# as scripts/package.sh packages it) and differ in what must not matter: the
# folder and its depth, the time (the second starts when the first is done;
# every date in the package comes from debian/changelog, through the
# SOURCE_DATE_EPOCH that dpkg-buildpackage sets), the files' times, the
# umask, the locale, the time zone, HOME and the number of parallel jobs.
# The tests are left out (DEB_BUILD_OPTIONS=nocheck): nothing of theirs is
# packaged. On a difference diffoscope shows it (also kept in
# build/reproducible/diffoscope.txt) and the exit status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --build-and-run dpkg-dev debhelper locales diffoscope-minimal

work=${BUILD_DIR:-build/reproducible}
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
rm -rf "$work"
mkdir -p "$work/first" "$work/second/a/longer/path" "$work/locale" "$work/home"
first=$work/first/zerthavel-$version
second=$work/second/a/longer/path/zerthavel-$version
scripts/snapshot.sh "$first"
# A plain copy: new times on every file, modes as the second umask leaves them.
(umask 0002 && cp -R "$first" "$second")
# A locale with other collation, digits and charset than C.UTF-8, made here
# so that no locale needs generating system-wide.
localedef -i fr_CH -f UTF-8 "$work/locale/fr_CH.UTF-8"

# build DIR UMASK JOBS VARIABLE=VALUE...: one binary-only package build.
build() {
    local dir=$1 mask=$2 jobs=$3
    shift 3
    echo "Building in $dir at $(date -u '+%H:%M:%S') UTC (umask $mask, $jobs job(s), $*)"
    (
        cd "$dir"
        umask "$mask"
        env DEB_BUILD_OPTIONS="nocheck parallel=$jobs" DEB_BUILD_PROFILES=nocheck "$@" \
            dpkg-buildpackage -us -uc -b >../build.log 2>&1
    ) || { tail -n 30 "$dir/../build.log"; echo "the build in $dir failed" >&2; exit 1; }
}
build "$first" 0022 "$(nproc)" LC_ALL=C.UTF-8 TZ=UTC
build "$second" 0002 1 LOCPATH="$(realpath "$work/locale")" LC_ALL=fr_CH.UTF-8 \
    TZ=CHAST-12:45CHADT HOME="$(realpath "$work/home")"

status=0
for deb in "$work"/first/*.deb; do
    other=$(dirname "$second")/$(basename "$deb")
    if cmp -s "$deb" "$other"; then
        echo "same: $(basename "$deb") ($(sha256sum <"$deb" | cut -c1-16))"
    else
        echo "DIFFERENT: $(basename "$deb")"
        diffoscope --text - "$deb" "$other" | tee -a "$work/diffoscope.txt" || true
        status=1
    fi
done
debs() { (cd "$1" && printf '%s\n' *.deb); }
if [ "$(debs "$work/first")" != "$(debs "$(dirname "$second")")" ]; then
    echo "the two builds made different sets of packages" >&2
    status=1
fi
[ "$status" -eq 0 ] && echo "The package builds reproducibly." || echo "The package does not build reproducibly." >&2
exit "$status"
