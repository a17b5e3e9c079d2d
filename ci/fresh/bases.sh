# shellcheck shell=bash
# The Debian that the fresh machines (ci/test-fresh.sh) and the package's
# checks (ci/debian-checks.sh) make their roots of: the mirror and the cached
# mmdebstrap bases. Source it from the repository's top, after
# scripts/lib/messages.sh. ZERTHAVEL_FRESH_CACHE and ZERTHAVEL_FRESH_MIRROR
# move them, as ci/test-fresh.sh --help says.

# Sets cache, that folder (made if missing), and mirror: the Debian mirror
# that apt uses on this machine, as apt itself reports it, or deb.debian.org
# when there is none.
fresh_cache_and_mirror() {
    mkdir -p "${ZERTHAVEL_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerthavel-fresh}"
    # shellcheck disable=SC2034 # the caller's
    cache=$(realpath "${ZERTHAVEL_FRESH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zerthavel-fresh}")
    # shellcheck disable=SC2016 # apt's own format
    mirror=${ZERTHAVEL_FRESH_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' \
        'Label: Debian' 'Created-By: Packages' 2>/dev/null | head -n1)}
    mirror=${mirror:-http://deb.debian.org/debian}
    mirror=${mirror%/}
}

# The apt sources of SUITE from the mirror (sid has no -updates).
fresh_sources() {
    echo "deb $mirror $1 main"
    [ "$1" = sid ] || echo "deb $mirror $1-updates main"
}

# Makes BASE, the mmdebstrap base of SUITE (minbase, a tarball whose format
# its name's ending gives), unless one made in the last week is there:
#   fresh_base BASE SUITE DEBS TMP LOG [MMDEBSTRAP-OPTION...]
# The .debs it downloads go into the folder DEBS, and it takes them from
# there. Runs that share the cache make each base once: the lock is BASE's
# name less its ending, plus .lock. mmdebstrap runs under the caller's
# function sandbox (ci/fresh/sandbox.sh, with the NAME=VALUE words of the
# array extra_env added to its environment), with TMPDIR=TMP (made, not
# removed), writing LOG. Status 1, with the end of LOG, if it fails.
fresh_base() {
    local base=$1 suite=$2 debs=$3 tmp=$4 log=$5 lock status=0 part apt_sources
    shift 5
    # shellcheck disable=SC2034 # the caller's sandbox reads it
    local extra_env=(TMPDIR="$tmp") file=${base##*/}
    part=${base%/*}/${file%%.*}.part.${file#*.}
    exec {lock}>"${base%/*}/${file%%.*}.lock"
    flock "$lock"
    if [ -z "$(find "$base" -mtime -7 2>/dev/null)" ]; then
        mkdir -p "$tmp" "$debs"
        note "mmdebstrap of $file from $mirror (log: ${log#"$PWD"/})"
        mapfile -t apt_sources < <(fresh_sources "$suite")
        # dpkg skips fsync, as in Debian's container images: a lost base is
        # just made again.
        # shellcheck disable=SC2016 # the hook's $1 is expanded by mmdebstrap
        if sandbox mmdebstrap --mode=root --variant=minbase --dpkgopt=force-unsafe-io \
            --skip=download/empty --skip=essential/unlink "$@" \
            --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
            --setup-hook="sync-in $debs /var/cache/apt/archives/" \
            --customize-hook="sync-out /var/cache/apt/archives $debs" \
            "$suite" "$part" "${apt_sources[@]}" >"$log" 2>&1 </dev/null; then
            mv "$part" "$base"
        else
            status=1
            tail -n 20 "$log" >&2
            rm -f "$part"
        fi
    fi
    exec {lock}>&-
    return "$status"
}
