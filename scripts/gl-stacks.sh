#!/usr/bin/env bash
# Runs the program's tests on one of Mesa's software GL stacks, after
# checking on an Xvfb of its own that the environment really gives that
# stack: a silent fallback to another renderer fails the run before any test.
#   scripts/gl-stacks.sh STACK [BUILD_DIR] [PARALLEL]
#   scripts/gl-stacks.sh --table [BUILD_DIR]
# STACK: llvmpipe | softpipe | zink (zink on lavapipe: mesa-vulkan-drivers).
# BUILD_DIR defaults to build/ (configured and built); PARALLEL to nproc.
# The tests: the selection of the test preset `package` (what the Debian
# package build runs: the GL, unit and trace groups and the whole program on
# a bare Xvfb), through the test preset package-PRESET of BUILD_DIR's
# configure preset, then the cases on openbox. The renderer string and each
# selection's result go to BUILD_DIR/gl-stack-STACK.txt.
# --table prints the stacks' table of BUILD_DIR in Markdown: for each stack
# the renderer, what this script ran there and its result, and the frames
# per second of the frame comparison (tests/stacks, whose one ctest run
# renders every stack installed).
# Needs glxinfo (mesa-utils) and openbox besides what scripts/install-deps.sh
# installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/lib/messages.sh
source "$root/scripts/lib/messages.sh"
# shellcheck source=scripts/lib/xvfb.sh
source "$root/scripts/lib/xvfb.sh"

usage() { fail_status=2 fail "usage: $0 llvmpipe|softpipe|zink [BUILD_DIR] [PARALLEL] | --table [BUILD_DIR]"; }
[ $# -ge 1 ] || usage

# The table of the stacks in BUILD_DIR: a row for each stack that this
# script or the frame comparison ran on; status 1, and nothing printed,
# where neither ran (a machine whose tests leave the comparison out).
table() {
    local build=$1 stack record frames renderer runs fps header=1
    for stack in llvmpipe softpipe zink; do
        record=$build/gl-stack-$stack.txt frames=$build/tests/stacks/frames/$stack
        [ -s "$record" ] || [ -s "$frames/renderer.txt" ] || continue
        if [ -n "$header" ]; then
            echo "| stack | renderer | the tests of scripts/gl-stacks.sh | frames/s (frame comparison, one run) |"
            echo "| --- | --- | --- | --- |"
            header=''
        fi
        renderer=$(sed -n 's/^renderer: //p' "$record" 2>/dev/null || true)
        [ -n "$renderer" ] || renderer=$(cat "$frames/renderer.txt")
        runs=$(sed -n 's/^\(package preset\|openbox cases\|result\): /\1: /p' "$record" 2>/dev/null |
            paste -sd ';' | sed 's/;/; /g' || true)
        fps=$(cat "$frames/fps.txt" 2>/dev/null || echo "not rendered")
        echo "| $stack | $renderer | ${runs:-not run} | $fps |"
    done
    [ -z "$header" ]
}
if [ "$1" = --table ]; then
    table "$(realpath "${2:-$root/build}")"
    exit
fi
stack=$1
build=$(realpath "${2:-$root/build}")
parallel=${3:-$(nproc)}

# What each stack's environment is, and what its renderer string looks
# like: zink names the Vulkan device, lavapipe's "llvmpipe" ("zink (llvmpipe
# ...)" in Mesa 22.3, "zink Vulkan 1.4(llvmpipe ...)" in Mesa 25.0).
unset GALLIUM_DRIVER MESA_LOADER_DRIVER_OVERRIDE
export LIBGL_ALWAYS_SOFTWARE=1
case $stack in
llvmpipe) export GALLIUM_DRIVER=llvmpipe && expected='llvmpipe' ;;
softpipe) export GALLIUM_DRIVER=softpipe && expected='softpipe' ;;
zink)
    # GALLIUM_DRIVER=zink would reach Xvfb's own GLX as well, which then
    # offers none; the loader override does not.
    export MESA_LOADER_DRIVER_OVERRIDE=zink && expected='zink*(llvmpipe '
    ;;
*) usage ;;
esac

command -v glxinfo >/dev/null || fail "glxinfo is missing (apt-get install mesa-utils)"
command -v openbox >/dev/null || fail "openbox is missing (apt-get install openbox)"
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
$expected*) ;;
*)
    echo "result: not run: the renderer is not $stack" >>"$record"
    cat "$record" >&2
    fail "asked for $stack, the environment gives '${renderer:-no renderer}'"
    ;;
esac
cat "$record"

# Each selection's ctest output is kept, for the count of its tests.
# ctest's line: "100% tests passed, 0 tests failed out of 146".
counted() {
    sed -n 's/^.*tests passed, \([0-9]*\) tests failed out of \([0-9]*\)$/\1 \2/p' "$1" |
        tail -n1 | awk '{ printf "%d of %d passed", $2 - $1, $2 }'
}
start=$(date +%s)
status=0
log=$xvfb_dir/package.log
# The test preset `package` runs in the package's own tree; package-PRESET
# runs its selection in configure preset PRESET's tree: the one whose tree
# ("Test project DIR", ctest's first line) is BUILD_DIR. The presets write
# a JUnit record, even of a listing: here it goes to the scratch folder, as
# the tree's junit.xml is the record of the tree's own test run, which the
# tables of results read.
junit=(--output-junit "$xvfb_dir/package.xml")
tests=''
for preset in $(cd "$root" && ctest --list-presets | sed -n 's/^ *"\(package-[^"]*\)".*/\1/p'); do
    tree=$(cd "$root" && { ctest --preset "$preset" -N "${junit[@]}" 2>/dev/null || true; } |
        sed -n 's/^Test project //p')
    [ "$tree" != "$build" ] || tests=$preset
done
[ -n "$tests" ] || fail "no test preset package-PRESET of CMakePresets.json runs in $build"
(cd "$root" && ctest --preset "$tests" --parallel "$parallel" "${junit[@]}") 2>&1 | tee "$log" || status=$?
echo "package preset: $([ "$status" -eq 0 ] && echo passed || echo FAILED), $(counted "$log")" >>"$record"
# The cases on openbox, labelled window_manager; their names end in
# /openbox or /openbox_VARIANT.
log=$xvfb_dir/openbox.log
openbox_status=0
ctest --test-dir "$build" -L '^window_manager$' -R '/openbox( |_|$)' --parallel "$parallel" \
    --timeout 300 --no-tests=error --output-on-failure 2>&1 | tee "$log" || openbox_status=$?
echo "openbox cases: $([ "$openbox_status" -eq 0 ] && echo passed || echo FAILED), $(counted "$log")" >>"$record"
[ "$openbox_status" -eq 0 ] || status=$openbox_status
seconds=$(($(date +%s) - start))
if [ "$status" -eq 0 ]; then
    echo "result: passed in ${seconds} s, --parallel $parallel" >>"$record"
else
    echo "result: FAILED in ${seconds} s, --parallel $parallel" >>"$record"
fi
echo
cat "$record"
exit "$status"
