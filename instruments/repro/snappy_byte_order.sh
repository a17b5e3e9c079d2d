#!/usr/bin/env bash
# Builds snappy_byte_order.cc against the machine's libsnappy, shared and
# static (the one apitrace's tracers link in), and runs each, saying which
# libsnappy that is:
#   instruments/repro/snappy_byte_order.sh
#       here (needs g++ and libsnappy-dev)
#   instruments/repro/snappy_byte_order.sh --emulate ARCH ROOT [--qemu DIR]
#       in ARCH's root ROOT through ci/fresh/sandbox.sh --emulate ARCH, with
#       the qemu-user of DIR if given; ROOT is made first with mmdebstrap
#       (SUITE, default forky) when it does not exist. Needs root.
# Exit status 1 when either library fails a check.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --emulate ]; then
    arch=$2 root=$(realpath -m "$3")
    shift 3
    qemu=()
    if [ "${1:-}" = --qemu ]; then
        qemu=(--qemu "$(realpath "$2")")
        shift 2
    fi
    repo=$(cd "$here/../.." && pwd)
    if [ ! -e "$root" ]; then
        # shellcheck disable=SC2016 # apt's own format
        mirror=$(apt-get indextargets --format '$(REPO_URI)' | head -n 1)
        "$repo/ci/fresh/sandbox.sh" --emulate "$arch" "${qemu[@]}" mmdebstrap --mode=root \
            --variant=minbase --arch="$arch" --skip=check/qemu --skip=chroot/mount/sys \
            --include=g++,libsnappy-dev "${SUITE:-forky}" "$root" \
            "deb ${mirror%/} ${SUITE:-forky} main" >&2
    fi
    inner=$(mktemp -d "$root/tmp/snappy.XXXXXX")
    trap 'rm -rf "$inner"' EXIT
    cp "$here"/snappy_byte_order.{cc,sh} "$inner/"
    "$repo/ci/fresh/sandbox.sh" --emulate "$arch" "${qemu[@]}" --root "$root" \
        /bin/bash "/tmp/${inner##*/}/snappy_byte_order.sh"
    exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2016 # dpkg-query's own format
echo "$(uname -m): $(dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Version}\n' \
    'libsnappy1*' libsnappy-dev | sed -n 's/^ii  *//p' | paste -s -d, -)"
status=0
for library in -lsnappy "$(g++ -print-file-name=libsnappy.a)"; do
    echo "== $library"
    g++ -O2 -Wall -o "$work/snappy_byte_order" "$here/snappy_byte_order.cc" "$library"
    "$work/snappy_byte_order" || status=1
done
exit "$status"
