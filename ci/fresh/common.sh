# shellcheck shell=bash
# What the scripts that make fresh Debian roots share: their work tree and
# cache, the mirror, and how a root is deleted. Source it from the
# repository's top, after scripts/lib/messages.sh:
#   source ci/fresh/common.sh
# It sets work (ZERTHAVEL_FRESH_DIR, default build/fresh: roots, logs),
# cache (ZERTHAVEL_FRESH_CACHE, default
# ${XDG_CACHE_HOME:-~/.cache}/zerthavel-fresh, outside the clone, so that a
# fresh clone reuses it: mmdebstrap's bases and the .debs they were made of)
# and mirror (ZERTHAVEL_FRESH_MIRROR, default the Debian mirror apt uses
# here), creating the two folders.

mkdir -p "${ZERTHAVEL_FRESH_DIR:-build/fresh}"
work=$(realpath "${ZERTHAVEL_FRESH_DIR:-build/fresh}")
mkdir -p "${ZERTHAVEL_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerthavel-fresh}"
cache=$(realpath "${ZERTHAVEL_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerthavel-fresh}")
case "$work$cache" in
*[[:space:]]*) fail "the work and cache paths must not contain spaces" ;;
esac

# The Debian mirror that apt uses on this machine, as apt itself reports it;
# deb.debian.org when there is none.
# shellcheck disable=SC2016 # apt's own format
mirror=${ZERTHAVEL_FRESH_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' \
    'Label: Debian' 'Created-By: Packages' 2>/dev/null | head -n1)}
mirror=${mirror:-http://deb.debian.org/debian}
mirror=${mirror%/}

# The apt sources of SUITE on the mirror: the release and its point updates.
fresh_sources() {
    echo "deb $mirror $1 main"
    [ "$1" = sid ] || echo "deb $mirror $1-updates main"
}

# Deletes TREE (inside the work tree) only when nothing is mounted on or
# under it in this mount namespace, and never crosses into another file system.
remove_tree() {
    local tree=$1 mounted
    [ -e "$tree" ] || return 0
    case "$tree" in
    "$work"/?*) ;;
    *) note "refusing to delete $tree: not inside $work" && return 1 ;;
    esac
    mounted=$(findmnt -rn -o TARGET | awk -v t="$tree" '$0 == t || index($0, t "/") == 1')
    if [ -n "$mounted" ]; then
        note "not deleting $tree: still mounted there:"
        printf '%s\n' "$mounted" >&2
        return 1
    fi
    rm -rf --one-file-system -- "$tree"
}

# Hard-links (or copies) the .deb files of directory FROM into directory TO,
# keeping those already there.
share_debs() {
    local from=$1 to=$2
    compgen -G "$from/*.deb" >/dev/null || return 0
    cp -ln "$from"/*.deb "$to"/ 2>/dev/null || cp -n "$from"/*.deb "$to"/
}
