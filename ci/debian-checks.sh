#!/usr/bin/env bash
# Debian's own checks of the package, each adding its line to RECORD:
#   ci/debian-checks.sh lintian CHANGES RECORD
#   ci/debian-checks.sh install SUITE PACKAGE_DIR RECORD
#   ci/debian-checks.sh --table RECORD...
# lintian runs this machine's lintian with --pedantic and --display-info
# over CHANGES (the source and binary packages): any tag fails, but one
# (below). install takes the package built for SUITE (bookworm, trixie) in
# PACKAGE_DIR (zerthavel_*.deb and the .dsc beside it) and, on throwaway
# roots of SUITE made from a tarball by mmdebstrap (cached for a week):
# autopkgtest runs debian/tests in a root of its own (autopkgtest-virt-unshare),
# and piuparts installs, removes and purges the package, checking that the
# root is left as found. Neither touches this machine's own system.
# The tools' logs go to RECORD's name less .txt, plus -logs/. --table prints
# the records in Markdown, one row per check.
#
# Environment: ZERTHAVEL_FRESH_CACHE, ZERTHAVEL_FRESH_MIRROR as for
# ci/test-fresh.sh (the tarballs go into the same cache). Needs root;
# installs autopkgtest, piuparts, uidmap and mmdebstrap if they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
script_name=debian-checks
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh

usage() { fail_status=2 fail "usage: $0 lintian CHANGES RECORD | install SUITE PACKAGE_DIR RECORD | --table RECORD..."; }
[ $# -ge 1 ] || usage
took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)

# RECORD's line: "| CHECK | SUITE | RESULT | TOOK | NOTE |".
record_line() { echo "| $2 | $3 | $4 | $5 | $6 |" >>"$1"; }

case "$1" in
--table)
    shift
    echo "| check | Debian | result | took | tool, and what it said |"
    echo "| --- | --- | --- | --- | --- |"
    for file in "$@"; do
        [ ! -s "$file" ] || cat "$file"
    done
    exit 0
    ;;
lintian)
    [ $# -eq 3 ] || usage
    changes=$2 record=$3
    suppress=()
    # Standards-Version is 4.6.2, the last that Debian 12's lintian knows:
    # it calls any later one newer than it knows (a warning, which the
    # package build's own check fails on). Debian 13's lintian calls 4.6.2
    # out of date by the changelog's date; no version satisfies both, so
    # on 13 that one tag is left out, and said here.
    note=''
    if [ "$codename" != bookworm ]; then
        suppress=(--suppress-tags out-of-date-standards-version)
        note="; out-of-date-standards-version left out (Standards-Version 4.6.2 for Debian 12's lintian)"
    fi
    start=$(date +%s)
    # Never as root by choice: lintian only says so.
    tags=$(lintian --pedantic --display-info "${suppress[@]}" "$changes" 2>&1 |
        grep -v '^running with root privileges is not recommended!$' || true)
    version=$(lintian --version | awk '{ print $2 }')
    if [ -z "$tags" ]; then
        echo "lintian $version --pedantic --display-info: no tag"
        record_line "$record" "lintian --pedantic --display-info" "$codename" passed \
            "$(took $(($(date +%s) - start)))" "lintian $version: no tag$note"
    else
        echo "lintian $version --pedantic --display-info:"
        echo "$tags"
        record_line "$record" "lintian --pedantic --display-info" "$codename" FAILED \
            "$(took $(($(date +%s) - start)))" "lintian $version: $(echo "$tags" | paste -sd ';' | sed 's/|/\\|/g')"
        exit 1
    fi
    exit 0
    ;;
install) [ $# -eq 4 ] || usage ;;
*) usage ;;
esac

suite=$2 packages=$(realpath "$3") record=$(realpath -m "$4")
deb=$(compgen -G "$packages/zerthavel_*_$(dpkg --print-architecture).deb" | head -n1) ||
    fail "no zerthavel .deb in $packages"
dsc=$(compgen -G "$packages/zerthavel_*.dsc" | head -n1) || fail "no zerthavel .dsc in $packages"
[ "$(id -u)" -eq 0 ] || fail "needs root (mmdebstrap, autopkgtest-virt-unshare, piuparts)"

missing=()
for tool in autopkgtest:autopkgtest piuparts:piuparts newuidmap:uidmap mmdebstrap:mmdebstrap; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    note "installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y \
        --no-install-recommends "${missing[@]}" >/dev/null
fi

# shellcheck source=ci/fresh/bases.sh
source ci/fresh/bases.sh
fresh_cache_and_mirror
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT
# The tools' logs are kept beside the record.
logs=${record%.txt}-logs
rm -rf "$logs"
mkdir -p "$logs"

# The base of SUITE for both tools: minbase (what piuparts takes as a
# minimal system), with passwd and mount, which autopkgtest-virt-unshare
# needs in the root (Debian 13's minbase has neither), gzipped (piuparts
# unpacks with tar -z). Made under ci/fresh/sandbox.sh, so its mounts end with it.
base=$cache/$suite-checks.tar.gz
sandbox() { env "${extra_env[@]}" ci/fresh/sandbox.sh "$@"; }
fresh_base "$base" "$suite" "$cache/debs-$suite" "$work/mmdebstrap" "$logs/mmdebstrap.log" \
    --include=passwd,mount || fail "$suite: mmdebstrap failed"

status=0
# autopkgtest in a root of its own, unpacked from the base in a user
# namespace: root's subordinate ids come from private copies bound over
# /etc/subuid and /etc/subgid in a mount namespace of the check's own,
# so the machine's files stay as they are. -U: the base has no apt lists.
echo "root:100000:65536" >"$work/subid"
start=$(date +%s)
# shellcheck disable=SC2016 # expanded by that sh
if unshare --mount -- sh -c 'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid &&
        shift && exec "$@"' sh "$work/subid" \
    autopkgtest -U --output-dir "$logs/autopkgtest" "$deb" "$dsc" -- \
    unshare --release "$suite" --tarball "$base" >"$logs/autopkgtest.log" 2>&1 </dev/null; then
    result=passed
else
    result="FAILED ($?)"
    status=1
    tail -n 40 "$logs/autopkgtest.log" >&2
fi
summary=$(sed 's/  */ /g' "$logs/autopkgtest/summary" 2>/dev/null | paste -sd ';' || true)
echo "autopkgtest on $suite: $result (${summary:-no summary})"
record_line "$record" "autopkgtest (debian/tests), autopkgtest-virt-unshare" "$suite" "$result" \
    "$(took $(($(date +%s) - start)))" "autopkgtest $(dpkg-query -W -f '${Version}' autopkgtest): ${summary:-no summary}"

# piuparts: installs into its own root from the base, removes and purges,
# and compares the root with the base.
start=$(date +%s)
# debconf's scratch folder for the config scripts apt preconfigures is left
# behind by the install itself on Debian 13 (it belongs to no package);
# piuparts of later releases ignores it of its own accord.
if piuparts -d "$suite" -m "$mirror" -b "$base" --no-upgrade-test --tmpdir "$work" \
    --ignore=/var/cache/debconf/tmp.ci/ \
    "$deb" >"$logs/piuparts.log" 2>&1 </dev/null; then
    result=passed
else
    result="FAILED ($?)"
    status=1
    tail -n 40 "$logs/piuparts.log" >&2
fi
# Its last line: "0m25.1s INFO: PASS: All tests."
verdict=$(grep -oE '(PASS|FAIL): .*' "$logs/piuparts.log" | tail -n1 || true)
echo "piuparts on $suite: $result (${verdict:-no verdict})"
record_line "$record" "piuparts install, remove, purge" "$suite" "$result" \
    "$(took $(($(date +%s) - start)))" "piuparts $(dpkg-query -W -f '${Version}' piuparts): ${verdict:-no verdict}"
exit "$status"
