#!/usr/bin/env bash
# Builds the Debian package twice with reprotest and checks that the .deb
# files come out byte for byte the same:  ci/check-reproducible.sh
# Both builds start from one snapshot of the project (scripts/snapshot.sh,
# as scripts/package.sh packages it), here on this machine (reprotest's
# null server). The second differs from the first in what must not matter,
# reprotest's variations: the environment's variables, the folder and its
# depth, the kernel's name and version (setarch), address-space
# randomisation, the number of CPUs and so of parallel jobs, the time
# (faketime, more than a year ahead; every date in the package comes from
# debian/changelog, through the SOURCE_DATE_EPOCH that dpkg-buildpackage
# sets), the order in which the folders list their files (disorderfs), the
# host and domain names, HOME, the locale, PATH, the time zone and the
# umask. (The source files' own times are not varied: under faketime, files
# dated by the real clock confuse ninja's check of its manifest.)
# Not varied: the user and group, for which reprotest (0.7.23) runs the
# build through `sudo -h localhost`, which the sudo of Debian 12 refuses
# (HACKING.md, *Reproducible package*).
# The tests are left out (DEB_BUILD_OPTIONS=nocheck): nothing of theirs is
# packaged. On a difference diffoscope shows it (also kept in
# build/reproducible/diffoscope.txt) and the exit status is 1.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --build-and-run dpkg-dev debhelper locales diffoscope-minimal \
    reprotest faketime disorderfs

work=${BUILD_DIR:-build/reproducible}
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
# A build that was stopped may have left its disorderfs mounted under tmp/.
rm -rf --one-file-system "$work"
mkdir -p "$work/locale" "$work/tmp"
source=$work/zerthavel-$version
scripts/snapshot.sh "$source"
# reprotest's locale (other collation, digits and charset than C.UTF-8),
# made here so that no locale needs generating system-wide.
localedef -i et_EE -f UTF-8 "$work/locale/et_EE.UTF-8"

# Run inside each build's variations, so nproc counts the CPUs it was given.
# shellcheck disable=SC2016 # expanded by the build's shell
build_command='DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" LOCPATH="'"$(realpath "$work/locale")"'" \
    dpkg-buildpackage -Pnocheck --no-sign -b'
status=0
(
    cd "$source"
    TMPDIR=$(realpath ../tmp) reprotest --vary=-user_group --min-cpus=1 \
        --store-dir=../artifacts --build-command "$build_command" . '../*.deb' -- null
) >"$work/reprotest.log" 2>&1 || status=$?
# reprotest's summary: the verdict, the packages and their checksums.
sed -n '/^=====/,$p' "$work/reprotest.log"
case "$status" in
0) echo "The package builds reproducibly." ;;
1)
    cat "$work"/artifacts/*.diffoscope.out >"$work/diffoscope.txt" 2>/dev/null || true
    cat "$work/diffoscope.txt"
    echo "The package does not build reproducibly (diffoscope's report: $work/diffoscope.txt)." >&2
    ;;
*)
    tail -n 30 "$work/reprotest.log"
    echo "reprotest failed (status $status; see $work/reprotest.log)" >&2
    ;;
esac
[ "$status" -le 1 ] || status=2
exit "$status"
