#!/usr/bin/env bash
# Runs a command as root in namespaces of its own, so that every process it
# starts ends with it:
#   ci/fresh/sandbox.sh [--emulate ARCH] [--root ROOT] COMMAND [ARG...]
#
# With --root, COMMAND runs in the chroot ROOT under bubblewrap, with a fresh
# minimal /dev (a tmpfs holding null, zero, full, random, urandom and tty, a
# devpts instance and a /dev/shm of its own) and the /proc of its own PID
# namespace: the host's /dev, /proc and /sys are never bound in. Without it, COMMAND runs in this machine's
# tree in mount and PID namespaces of its own (for mmdebstrap). Either way the
# mounts live only in the new mount namespace, and the PID namespace's
# processes are killed when COMMAND ends or when this script is stopped.
#
# --emulate ARCH (arm64 or riscv64) runs ARCH's programs through qemu-user:
# first a user namespace, every uid and gid mapped to itself, with a
# binfmt_misc of its own (Linux 6.7 or later) in which ARCH's qemu
# (qemu-aarch64-static or qemu-riscv64-static) is registered with the F
# flag (opened now, so no copy of it is needed in the chroot). The machine's
# global binfmt_misc is never touched. The environment is passed on as it is.
set -euo pipefail

qemu_binfmt() { # the binfmt_misc registration line of ARCH
    case "$1" in
    arm64)
        printf ':qemu-aarch64:M::%s:%s:/usr/bin/qemu-aarch64-static:FP' \
            '\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00' \
            '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        ;;
    riscv64)
        printf ':qemu-riscv64:M::%s:%s:/usr/bin/qemu-riscv64-static:FP' \
            '\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xf3\x00' \
            '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        ;;
    armhf)
        printf ':qemu-arm:M::%s:%s:/usr/bin/qemu-arm-static:FP' \
            '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x28\x00' \
            '\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
        ;;
    *) return 1 ;;
    esac
}

# The chroot's side, under bubblewrap: the calling user's capabilities (root:
# apt and dpkg need them), its own PID namespace and /dev, /proc and /dev/shm.
run_in_root() {
    local root=$1
    shift
    exec bwrap --bind "$root" / --dev /dev --perms 1777 --tmpfs /dev/shm --proc /proc \
        --unshare-pid --die-with-parent --cap-add ALL -- "$@"
}

# The user namespace's side of --emulate, once its uid and gid maps are set:
# its own binfmt_misc, mounted over the namespace's new /proc, and ARCH
# registered there. A registration holds for the user namespace and those
# below it, wherever it is mounted; the chroot's processes inherit it.
if [ "${1:-}" = --inside-user-namespace ]; then
    arch=$2 root=$3
    shift 3
    mount -t binfmt_misc fresh-binfmt /proc/sys/fs/binfmt_misc
    qemu_binfmt "$arch" >/proc/sys/fs/binfmt_misc/register
    if [ -n "$root" ]; then
        # In the chroot the guest's files are at their own paths, so qemu
        # needs no prefix of its own to look them up in (its built-in
        # /etc/qemu-binfmt/ARCH, where nothing is). Looking there takes a
        # lock of qemu's on every absolute path, and a thread that holds it
        # while another forks leaves the child stuck on it for good: openbox
        # forks so at every start, while pango reads the fonts' setup in a
        # thread. A prefix of / looks nothing up. Every process started in
        # the chroot inherits it.
        export QEMU_LD_PREFIX=/
        run_in_root "$root" "$@"
    fi
    exec "$@"
fi

emulate='' root=''
while [ $# -gt 0 ]; do
    case "$1" in
    --emulate) emulate=$2 && shift 2 ;;
    --root) root=$2 && shift 2 ;;
    *) break ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--emulate ARCH] [--root ROOT] COMMAND [ARG...]" >&2 && exit 2; }
if [ -n "$emulate" ] && ! qemu_binfmt "$emulate" >/dev/null; then
    echo "sandbox: no emulation known for $emulate" >&2
    exit 2
fi

if [ -z "$emulate" ] && [ -n "$root" ]; then
    run_in_root "$root" "$@"
fi

# unshare --fork ignores SIGTERM and SIGINT; killing it kills its child (the
# namespace's first process), and with it the whole PID namespace.
namespace=
# shellcheck disable=SC2317 # called in the trap
stop() {
    [ -z "$namespace" ] || kill -KILL "$namespace" 2>/dev/null || true
    exit 143
}
trap stop TERM INT HUP
if [ -z "$emulate" ]; then
    unshare --mount --pid --fork --kill-child --mount-proc -- "$@" &
    namespace=$!
else
    # The parent writes the maps once the namespace exists; until then its
    # processes have no uid there (and so may not even read this script).
    # shellcheck disable=SC2016 # expanded by that bash
    unshare --user --mount --pid --fork --kill-child --mount-proc -- /bin/bash -c \
        'while [ -z "$(cat /proc/self/uid_map)" ]; do sleep 0.05; done; exec "$@"' \
        wait-for-uid-map "$0" --inside-user-namespace "$emulate" "$root" "$@" &
    namespace=$!
    # Every uid and gid maps to itself (PIDs differ inside, so the parent
    # writes them, through this side's /proc).
    while [ "$(readlink "/proc/$namespace/ns/user")" = "$(readlink /proc/self/ns/user)" ]; do
        kill -0 "$namespace" 2>/dev/null || break
        sleep 0.05
    done
    echo '0 0 4294967295' >"/proc/$namespace/uid_map"
    echo '0 0 4294967295' >"/proc/$namespace/gid_map"
fi
status=0
wait "$namespace" || status=$?
namespace=
exit "$status"
