#!/usr/bin/env bash
# Tries the quick start on fresh Debian machines:
#   scripts/test-fresh.sh [--parallel] [SUITE...]
#
# For each suite (default: bookworm trixie, Debian 12 and 13) it unpacks a
# clean minimal Debian with git and ca-certificates into a chroot, clones this
# repository's committed HEAD into /root/zerthavel there (uncommitted changes
# in the working tree are not part of the clone: commit them first), and runs
# the README's two commands from the clone's top, one after the other, as a
# newcomer would: scripts/run.sh, then scripts/test.sh, each as root with a
# clean environment (no DISPLAY, no CI). It prints one line per suite and
# command, passed or failed with the time taken, and the tail of the log of
# every failure. Exit status 0 only if every command passed. With --parallel
# (-j) the suites run at the same time and their lines come at the end.
#
# Needs root (it uses debootstrap, mount namespaces and chroot); installs
# debootstrap with apt-get if it is missing. Each command runs in mount and PID
# namespaces of its own, with its own /proc, /dev, /dev/pts, /dev/shm and
# /sys: nothing of the host's /dev, /proc or /sys is bound into the chroot, and
# every process left in it ends with the command. The chroots share this
# machine's network, and with it the X display numbers of its servers.
#
# Environment:
#   ZERTHAVEL_FRESH_DIR     work tree: chroots and logs, <suite>-run.log and
#                           <suite>-test.log (default build/fresh)
#   ZERTHAVEL_FRESH_CACHE   debootstrap bases (<suite>-minbase.tar, rebuilt
#                           after a week) and downloaded .debs
#                           (default: cache/ in the work tree)
#   ZERTHAVEL_FRESH_MIRROR  Debian mirror (default: the one apt uses here)
#   ZERTHAVEL_FRESH_KEEP=1  keep each chroot afterwards, to look into it
#   ZERTHAVEL_FRESH_LIMIT   give-up limit per command in seconds (default 3600)
# Runs at the same time need different work trees; they may share a cache.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
parallel=
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help)
        usage
        exit 0
        ;;
    -j | --parallel) parallel=1 ;;
    -*)
        usage >&2
        exit 2
        ;;
    *) break ;;
    esac
    shift
done
suites=("$@")
[ ${#suites[@]} -gt 0 ] || suites=(bookworm trixie)
for suite in "${suites[@]}"; do
    case "$suite" in
    *[!a-z0-9-]* | "") echo "test-fresh: not a suite name: $suite" >&2 && exit 2 ;;
    esac
done

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=ZERTHAVEL_FRESH_DIR,ZERTHAVEL_FRESH_CACHE,ZERTHAVEL_FRESH_MIRROR,ZERTHAVEL_FRESH_KEEP,ZERTHAVEL_FRESH_LIMIT \
            "$0" ${parallel:+--parallel} "${suites[@]}"
    fi
    echo "test-fresh: needs root (debootstrap, mount namespaces, chroot)" >&2
    exit 2
fi

sane_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH="$PATH:$sane_path"
note() { echo "test-fresh: $*" >&2; }

if ! command -v debootstrap >/dev/null || [ ! -s /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    note "installing debootstrap"
    apt-get update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        debootstrap debian-archive-keyring >/dev/null
fi

mkdir -p "${ZERTHAVEL_FRESH_DIR:-build/fresh}"
work=$(realpath "${ZERTHAVEL_FRESH_DIR:-build/fresh}")
mkdir -p "${ZERTHAVEL_FRESH_CACHE:-$work/cache}"
cache=$(realpath "${ZERTHAVEL_FRESH_CACHE:-$work/cache}")
case "$work$cache" in
*[[:space:]]*) echo "test-fresh: the work and cache paths must not contain spaces" >&2 && exit 2 ;;
esac
limit=${ZERTHAVEL_FRESH_LIMIT:-3600}

# The Debian mirror that apt uses on this machine: the first source of a main
# suite (no -updates or -security) in deb822 .sources files, else in
# sources.list; deb.debian.org when there is none or this is not Debian.
host_mirror() {
    local uri=
    if grep -qs '^ID=debian$' /etc/os-release; then
        uri=$(awk 'BEGIN { RS = "" }
            {
                types = uris = suites = ""; enabled = 1
                n = split($0, lines, "\n")
                for (i = 1; i <= n; i++) {
                    line = lines[i]
                    if (line ~ /^[ \t]*#/) continue
                    if (match(line, /^[A-Za-z-]+:/)) {
                        key = tolower(substr(line, 1, RLENGTH - 1))
                        value = substr(line, RLENGTH + 1)
                        if (key == "types") types = value
                        else if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "enabled" && value ~ /no/) enabled = 0
                    }
                }
                if (!enabled || (" " types " ") !~ /[ \t]deb[ \t]/) next
                n = split(suites, s, /[ \t]+/)
                for (j = 1; j <= n; j++)
                    if (s[j] != "" && s[j] !~ /-/) {
                        n = split(uris, u, /[ \t]+/)
                        for (k = 1; k <= n; k++) if (u[k] != "") { print u[k]; exit }
                    }
            }' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n1)
        if [ -z "$uri" ]; then
            uri=$(sed -e 's/\[[^]]*\]//' /etc/apt/sources.list 2>/dev/null |
                awk '$1 == "deb" && $3 !~ /-/ && $2 !~ /security/ { print $2; exit }')
        fi
    fi
    echo "${uri:-http://deb.debian.org/debian}"
}
mirror=${ZERTHAVEL_FRESH_MIRROR:-$(host_mirror)}
mirror=${mirror%/}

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

# Runs ARGS in new mount and PID namespaces with /proc mounted at PROC, all
# of it under a clean environment. Every process of the namespace is killed
# when its first process ends, or when this one dies.
child=
in_namespaces() {
    local proc=$1 status=0
    shift
    env -i PATH="$sane_path" timeout --kill-after=30 "$limit" \
        unshare --mount --pid --fork --kill-child --mount-proc="$proc" -- "$@" &
    child=$!
    wait "$child" || status=$?
    child=
    return "$status"
}
# timeout runs in a process group of its own, out of reach of the terminal's
# signals: pass them on (it passes them to the namespace's first process), and
# to the suites running in the background, which ignore the terminal's.
# shellcheck disable=SC2317 # called in traps
stop_child() {
    if [ -n "$child" ]; then kill -TERM "$child" && wait "$child"; fi
}
suite_pids=()
# shellcheck disable=SC2154 # pid is the loop's
trap 'note interrupted; stop_child; for pid in "${suite_pids[@]}"; do kill -TERM "$pid"; done; wait; exit 130' INT TERM

# The chroot's side of in_namespaces, as a script for bash -c: mounts a /dev,
# a /dev/pts, a /dev/shm and a read-only /sys of its own over ROOT, then runs
# the command in the chroot from the clone's top with a newcomer's clean
# environment.
# shellcheck disable=SC2016 # expanded by that bash
chroot_script='
set -eu
root=$1 command=$2
mount --make-rprivate /
mount -t tmpfs -o mode=0755,nosuid,size=8m fresh-dev "$root/dev"
while read -r name major minor; do
    mknod -m 0666 "$root/dev/$name" c "$major" "$minor"
done <<NODES
null 1 3
zero 1 5
full 1 7
random 1 8
urandom 1 9
tty 5 0
NODES
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 fresh-devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev fresh-shm "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t sysfs -o ro,nosuid,nodev,noexec fresh-sys "$root/sys"
chroot "$root" /usr/bin/env -i PATH='"$sane_path"' HOME=/root USER=root LOGNAME=root SHELL=/bin/bash \
    /bin/bash -c "cd ~/zerthavel && exec \"\$0\"" "$command"
'

# Makes (or reuses) the cached debootstrap base of SUITE; sets base to its path.
minbase() {
    local suite=$1 tree
    base="$cache/$1-minbase.tar"
    exec {lock}>"$cache/$suite.lock"
    flock "$lock"
    if [ -z "$(find "$base" -mtime -7 2>/dev/null)" ]; then
        tree="$work/$suite-debootstrap"
        remove_tree "$tree"
        mkdir -p "$tree" "$cache/debootstrap-$suite"
        note "$suite: debootstrap from $mirror (log: $work/$suite-debootstrap.log)"
        if ! in_namespaces /proc debootstrap --variant=minbase --include=git,ca-certificates \
            --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
            --cache-dir="$cache/debootstrap-$suite" "$suite" "$tree" "$mirror" \
            >"$work/$suite-debootstrap.log" 2>&1; then
            tail -n 20 "$work/$suite-debootstrap.log" >&2
            note "$suite: debootstrap failed"
            exit 1
        fi
        # The device nodes are made afresh in every run; dpkg skips fsync as
        # in Debian's container images, since a lost chroot is just rebuilt.
        find "$tree/dev" -mindepth 1 -delete
        echo force-unsafe-io >"$tree/etc/dpkg/dpkg.cfg.d/unsafe-io"
        rm -f "$tree"/var/cache/apt/archives/*.deb
        tar -C "$tree" --numeric-owner --one-file-system -cf "$base.part" .
        mv "$base.part" "$base"
        remove_tree "$tree"
    fi
    exec {lock}>&-
}

# Hard-links (or copies) the .deb files of directory FROM into directory TO,
# keeping those already there.
share_debs() {
    local from=$1 to=$2
    compgen -G "$from/*.deb" >/dev/null || return 0
    cp -ln "$from"/*.deb "$to"/ 2>/dev/null || cp -n "$from"/*.deb "$to"/
}

commit=$(git rev-parse HEAD)
note "testing commit $commit ($(git log -1 --format=%s "$commit"))"
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    note "uncommitted changes in the working tree are not tested"
fi

# Tries the quick start on SUITE; sets ready once the chroot is set up, and
# fails if any command failed.
try_suite() {
    local suite=$1 root="$work/$1-root" failed=0 command log start result took run_lock
    exec {run_lock}>"$work/$suite.lock"
    if ! flock -n "$run_lock"; then
        echo "$suite: another run uses $work; give it a ZERTHAVEL_FRESH_DIR of its own"
        return 1
    fi
    minbase "$suite"
    remove_tree "$root"
    mkdir -p "$root" "$cache/debs-$suite"
    tar -C "$root" --numeric-owner -xpf "$base"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    printf 'deb %s %s main\ndeb %s %s-updates main\n' "$mirror" "$suite" "$mirror" "$suite" \
        >"$root/etc/apt/sources.list"
    share_debs "$cache/debs-$suite" "$root/var/cache/apt/archives"
    git clone --quiet --no-hardlinks --no-checkout . "$root/root/zerthavel"
    git -C "$root/root/zerthavel" checkout --quiet --detach "$commit"
    git -C "$root/root/zerthavel" remote remove origin
    ready=1

    for command in run test; do
        log="$work/$suite-$command.log"
        start=$(date +%s)
        if in_namespaces "$root/proc" bash -c "$chroot_script" chroot-run "$root" "scripts/$command.sh" \
            >"$log" 2>&1 </dev/null; then
            result=passed
        else
            result="FAILED (exit status $?)"
            failed=1
        fi
        took=$(($(date +%s) - start))
        printf '%-9s scripts/%s.sh  %s  in %dm%02ds\n' "$suite" "$command" "$result" \
            $((took / 60)) $((took % 60))
        if [ "$result" != passed ]; then
            echo "---- last lines of ${log#"$PWD"/}:"
            tail -n 40 "$log" | sed 's/^/    /'
            echo "----"
        fi
    done

    # What the desktop tests found there, as the README's table, for the
    # record of this suite.
    if [ -x "$root/root/zerthavel/scripts/compat-table.sh" ] &&
        in_namespaces "$root/proc" bash -c "$chroot_script" chroot-run "$root" \
            scripts/compat-table.sh >"$work/$suite-desktops.md" 2>/dev/null </dev/null; then
        note "$suite: desktop table in ${work#"$PWD"/}/$suite-desktops.md"
    else
        rm -f "$work/$suite-desktops.md"
    fi

    share_debs "$root/var/cache/apt/archives" "$cache/debs-$suite"
    if [ -n "${ZERTHAVEL_FRESH_KEEP:-}" ]; then
        note "$suite: chroot kept in $root"
    elif ! remove_tree "$root"; then
        failed=1
    fi
    exec {run_lock}>&-
    return "$failed"
}

# Each suite runs in a subshell of its own, in the background so that a
# failing step of its set-up ends that suite alone (and so that errexit holds
# there), one after the other or, with --parallel, all at once, each printing
# into a file of its own, shown in order.
run_suite() {
    local suite=$1
    ready=
    trap 'stop_child; exit 130' TERM
    trap '[ -n "$ready" ] || echo "$suite  set-up FAILED (see the messages above)"' EXIT
    try_suite "$suite"
}
failed=0
for suite in "${suites[@]}"; do
    if [ -z "$parallel" ]; then
        run_suite "$suite" &
        suite_pids=($!)
        wait "${suite_pids[0]}" || failed=1
    else
        run_suite "$suite" >"$work/$suite.out" 2>&1 &
        suite_pids+=($!)
    fi
done
if [ -n "$parallel" ]; then
    for i in "${!suites[@]}"; do
        wait "${suite_pids[i]}" || failed=1
        cat "$work/${suites[i]}.out"
    done
fi
exit "$failed"
