# shellcheck shell=bash
# What the scripts that make fresh Debian roots and run in them share: their
# work tree, the cache and the mirror (ci/fresh/bases.sh, which the
# package's checks use alone), and how a root is deleted. Source it from the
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
# shellcheck source=ci/fresh/bases.sh
source ci/fresh/bases.sh
fresh_cache_and_mirror
case "$work$cache" in
*[[:space:]]*) fail "the work and cache paths must not contain spaces" ;;
esac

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

# Trixie's qemu-user (its binaries are static), for this machine's
# architecture, in qemu_root/usr/bin: downloaded with apt lists of its own
# for trixie, unpacked into the cache, refreshed after a week. Bookworm's 7.2 crashes in s390x's
# JIT code and is slow enough on arm64 to push cases past their limits.
qemu_root=$cache/qemu-user-trixie
fetch_qemu() {
    local apt_dir lock options
    apt_dir=$cache/apt-trixie-$(dpkg --print-architecture)
    exec {lock}>"$cache/qemu-user-trixie.lock"
    flock "$lock"
    if [ -z "$(find "$qemu_root/fetched" -mtime -7 2>/dev/null)" ]; then
        note "fetching trixie's qemu-user from $mirror"
        rm -rf "$apt_dir" "$qemu_root"
        mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache" "$apt_dir/deb"
        fresh_sources trixie >"$apt_dir/sources.list"
        options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
            -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
            -o Dir::State::status=/dev/null -o APT::Sandbox::User=root)
        apt-get "${options[@]}" update >"$apt_dir/apt.log" 2>&1 ||
            { cat "$apt_dir/apt.log" >&2 && fail "apt-get update for trixie failed"; }
        (cd "$apt_dir/deb" && apt-get "${options[@]}" download qemu-user) >>"$apt_dir/apt.log" 2>&1 ||
            { cat "$apt_dir/apt.log" >&2 && fail "apt-get download qemu-user failed"; }
        dpkg-deb -x "$apt_dir"/deb/qemu-user_*.deb "$qemu_root"
        dpkg-deb -f "$apt_dir"/deb/qemu-user_*.deb Version >"$qemu_root/fetched"
    fi
    exec {lock}>&-
}

# Emulation needs a kernel that gives a user namespace its own binfmt_misc:
# checked before anything starts.
check_user_binfmt() {
    local probe
    probe=$(mktemp -d)
    if ! unshare --user --map-root-user --mount \
        mount -t binfmt_misc fresh-binfmt "$probe" 2>/dev/null; then
        rmdir "$probe"
        fail "emulation needs a binfmt_misc per user namespace (Linux 6.7 or later), not Linux $(uname -r)"
    fi
    rmdir "$probe"
}

# What makes and enters the roots: mmdebstrap, bubblewrap and Debian's keys,
# installed with apt-get where they are missing.
install_root_tools() {
    if ! command -v mmdebstrap >/dev/null || ! command -v bwrap >/dev/null ||
        [ ! -s /usr/share/keyrings/debian-archive-keyring.gpg ]; then
        note "installing mmdebstrap and bubblewrap"
        apt-get update >/dev/null
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            mmdebstrap bubblewrap debian-archive-keyring >/dev/null
    fi
}
