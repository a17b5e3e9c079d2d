#!/usr/bin/env bash
# Runs the test preset `package` (what the Debian package build runs) on one
# of Mesa's software GL stacks, after checking on an Xvfb of its own that
# the environment really gives that stack: a silent fallback to another
# renderer fails the run before any test.
#   scripts/gl-stacks.sh STACK [BUILD_DIR] [PARALLEL]
# STACK: llvmpipe | softpipe | zink (zink on lavapipe: mesa-vulkan-drivers).
# BUILD_DIR defaults to build/ (configured and built); PARALLEL to nproc.
# The renderer string and the result go to BUILD_DIR/gl-stack-STACK.txt.
# Needs glxinfo (mesa-utils) besides what scripts/install-deps.sh installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/messages.sh
source "$root/scripts/lib/messages.sh"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"

usage() { fail_status=2 fail "usage: $0 llvmpipe|softpipe|zink [BUILD_DIR] [PARALLEL]"; }
[ $# -ge 1 ] || usage
stack=$1
build=$(realpath "${2:-$root/build}")
parallel=${3:-$(nproc)}

# What each stack's environment is, and how its renderer string starts.
unset GALLIUM_DRIVER MESA_LOADER_DRIVER_OVERRIDE
export LIBGL_ALWAYS_SOFTWARE=1
case $stack in
llvmpipe) export GALLIUM_DRIVER=llvmpipe && expected='llvmpipe' ;;
softpipe) export GALLIUM_DRIVER=softpipe && expected='softpipe' ;;
zink)
    # GALLIUM_DRIVER=zink would reach Xvfb's own GLX as well, which then
    # offers none; the loader override does not.
    export MESA_LOADER_DRIVER_OVERRIDE=zink && expected='zink ('
    ;;
*) usage ;;
esac

command -v glxinfo >/dev/null || fail "glxinfo is missing (apt-get install mesa-utils)"
[ -f "$build/CTestTestfile.cmake" ] ||
    fail "$build is not a configured and built tree (cmake --preset default && cmake --build --preset default)"

# Zink (Mesa 22.3) wants a private runtime folder.
mkdir -m 0700 "$xvfb_dir/runtime"
export XDG_RUNTIME_DIR=$xvfb_dir/runtime

# The renderer this environment gives, on a server of the check's own; the
# tests start their own servers.
xvfb_start 1280x1024
renderer=$(glxinfo -B 2>&1 | sed -n 's/^OpenGL renderer string: //p')
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
xvfb_pid=
unset DISPLAY

record=$build/gl-stack-$stack.txt
{
    echo "stack: $stack"
    echo "environment: LIBGL_ALWAYS_SOFTWARE=1 ${GALLIUM_DRIVER:+GALLIUM_DRIVER=$GALLIUM_DRIVER}${MESA_LOADER_DRIVER_OVERRIDE:+MESA_LOADER_DRIVER_OVERRIDE=$MESA_LOADER_DRIVER_OVERRIDE}"
    echo "renderer: ${renderer:-none}"
} >"$record"
case $renderer in
"$expected"*) ;;
*)
    echo "result: not run: the renderer is not $stack" >>"$record"
    cat "$record" >&2
    fail "asked for $stack, the environment gives '${renderer:-no renderer}'"
    ;;
esac
cat "$record"

start=$(date +%s)
status=0
cmake -DPRESET=package -DTEST_DIR="$build" -DPARALLEL="$parallel" \
    -P "$root/cmake/RunTestPreset.cmake" || status=$?
seconds=$(($(date +%s) - start))
if [ "$status" -eq 0 ]; then
    echo "result: passed in ${seconds} s, --parallel $parallel" | tee -a "$record"
else
    echo "result: FAILED in ${seconds} s, --parallel $parallel" | tee -a "$record"
fi
exit "$status"
