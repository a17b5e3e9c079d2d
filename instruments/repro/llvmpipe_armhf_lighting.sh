#!/usr/bin/env bash
# Builds llvmpipe_armhf_lighting.c and runs it on an Xvfb of its own three ways:
# llvmpipe with its JIT vertex stage, llvmpipe with DRAW_USE_LLVM=0 and softpipe;
# on 32-bit Arm a fourth, the JIT with softfp_libm.c preloaded. Mesa's shader
# cache is off unless MESA_SHADER_CACHE_DISABLE says otherwise: its entries do
# not depend on the CPU features LLVM was given, so code compiled under one
# qemu would be run under another.
#   instruments/repro/llvmpipe_armhf_lighting.sh [CASE...]
#       here (needs gcc, libgl-dev, libx11-dev, xvfb)
#   instruments/repro/llvmpipe_armhf_lighting.sh --armhf ROOT [--qemu QEMU] [CASE...]
#       in the armhf root ROOT through ci/fresh/sandbox.sh; ROOT is made first
#       with mmdebstrap (SUITE, default trixie) when it does not exist. QEMU is
#       a qemu-arm of another version to use instead of qemu-arm-static (bound
#       over it in a mount namespace of this run's own). Needs root.
# Exit status 1 when any run had a case off the lighting equation.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --armhf ]; then
    root=$(realpath -m "$2") qemu=/usr/bin/qemu-arm-static
    shift 2
    if [ "${1:-}" = --qemu ]; then
        qemu=$(realpath "$2")
        shift 2
    fi
    repo=$(cd "$here/../.." && pwd)
    if [ ! -e "$root" ]; then
        # shellcheck disable=SC2016 # apt's own format
        mirror=$(apt-get indextargets --format '$(REPO_URI)' | head -n 1)
        "$repo/ci/fresh/sandbox.sh" --emulate armhf mmdebstrap --mode=root --variant=minbase \
            --arch=armhf --skip=check/qemu --skip=chroot/mount/sys \
            --include=gcc,libc6-dev,libgl-dev,libx11-dev,libgl1-mesa-dri,libglx-mesa0,xvfb \
            "${SUITE:-trixie}" "$root" "deb ${mirror%/} ${SUITE:-trixie} main" >&2
    fi
    "$qemu" --version | head -n 1
    inner=$(mktemp -d "$root/tmp/lighting.XXXXXX")
    trap 'rm -rf "$inner"' EXIT
    cp "$here"/llvmpipe_armhf_lighting.{c,sh} "$here/softfp_libm.c" "$inner/"
    # shellcheck disable=SC2016 # expanded by that shell
    unshare --mount --propagation private -- /bin/sh -c \
        'q=$1 && shift && { [ "$q" = /usr/bin/qemu-arm-static ] ||
         mount --bind "$q" /usr/bin/qemu-arm-static; } && exec "$@"' bind-qemu "$qemu" \
        "$repo/ci/fresh/sandbox.sh" --emulate armhf --root "$root" \
        /bin/bash "/tmp/${inner##*/}/llvmpipe_armhf_lighting.sh" "$@"
    exit
fi

work=$(mktemp -d)
xvfb=
# shellcheck disable=SC2317 # called in the trap
cleanup() {
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cc -O2 -Wall -o "$work/lighting" "$here/llvmpipe_armhf_lighting.c" -lGL -lX11 -lm
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 64x64x24 -nolisten tcp 3>"$work/displayfd" 2>"$work/xvfb.log" &
xvfb=$!
read -r display <"$work/displayfd" || { cat "$work/xvfb.log" >&2 && exit 1; }
export DISPLAY=:$display LIBGL_ALWAYS_SOFTWARE=1
export MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}
echo "$(uname -m), MESA_SHADER_CACHE_DISABLE=$MESA_SHADER_CACHE_DISABLE"
# What LLVM's own host detection reports: gallivm sets up its JIT from it.
llvm=$(ldconfig -p | sed -n 's/^.*libLLVM[-.0-9]*so[.0-9]* .*=> //p' | head -n 1)
if [ -n "$llvm" ]; then
    printf '%s\n' 'char *LLVMGetHostCPUName(void), *LLVMGetHostCPUFeatures(void);' \
        'int printf(const char *, ...);' \
        'int main(void) { return printf("LLVM host CPU %s, features [%s]\n",' \
        'LLVMGetHostCPUName(), LLVMGetHostCPUFeatures()) < 0; }' >"$work/host.c"
    { cc -o "$work/host" "$work/host.c" "$llvm" && "$work/host"; } || true
fi
runs=("GALLIUM_DRIVER=llvmpipe" "GALLIUM_DRIVER=llvmpipe DRAW_USE_LLVM=0" "GALLIUM_DRIVER=softpipe")
case "$(uname -m)" in arm*)
    cc -O2 -Wall -shared -fPIC -o "$work/softfp_libm.so" "$here/softfp_libm.c" -ldl
    runs+=("GALLIUM_DRIVER=llvmpipe LD_PRELOAD=$work/softfp_libm.so")
    ;;
esac
status=0
for run in "${runs[@]}"; do
    echo "== $run"
    # shellcheck disable=SC2086 # the run's variables, one word each
    env $run "$work/lighting" "$@" || status=1
done
exit "$status"
