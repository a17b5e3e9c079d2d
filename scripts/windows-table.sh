#!/usr/bin/env bash
# Prints, as a Markdown table, what the last run of the Windows program's
# end-to-end tests under Wine found, on a bare Xvfb and under openbox, with
# the versions it was built and run with.
#   scripts/windows-table.sh [BUILD_DIR]   (default: build)
# Run the tests first, e.g. `ctest --test-dir build -L windows`; each case's
# outcome is in BUILD_DIR/test-artifacts/case_results/wine/SUITE.CASE.
set -euo pipefail

build=${1:-build}
results="$build/test-artifacts/case_results/wine"
if [ ! -d "$results" ]; then
    echo "no results of the Windows program in $results: run the tests labelled windows in $build first" >&2
    exit 1
fi

# One row per check: its heading, then the cases that prove it, with D for
# the desktop's name; "-" where a desktop has no such case.
rows=(
    "title, 700 × 500 (bare: Windows' frame at (0, 0))|Desktops-StartTest.OpensOneWindowTitledZerthavelAt700x500-D"
    "picture, and it turns|Desktops-StartTest.PictureIsTheLitCubesOnBlackAndMoves-D"
    "Up, Up again, Down|Desktops-KeysTest.UpGoesFullScreenKeepingProportionsAndDownComesBack-D"
    "resize, Up, Down|Desktops-KeysTest.DownComesBackTo700x500FromFullScreenEnteredAtAnotherSize-D"
    "other keys do nothing|Desktops-KeysTest.KeysWithoutACommandDoNothing-D"
    "Esc, alone, with Shift, Ctrl or Alt: exit 0|Held-EscapeTest.EndsTheProgramWithStatusZero-D_alone Held-EscapeTest.EndsTheProgramWithStatusZero-D_shift Held-EscapeTest.EndsTheProgramWithStatusZero-D_control Held-EscapeTest.EndsTheProgramWithStatusZero-D_alt"
    "Ctrl+Alt+Shift+Esc not seen (Windows' AltGr), then Esc: exit 0|Held-EscapeTest.EndsTheProgramWithStatusZero-D_all_three"
    "the desktop sequence (picture, Up and Down twice, Down+Up at once, resize)|openbox:Desktops-DesktopTest.WindowPictureFullScreenAndBackThenEsc-D"
    "close via the window manager: exit 0|openbox:EndToEndTest.ClosingThroughTheWindowManagerEndsWithStatusZero openbox:Desktops-DesktopTest.ClosingThroughTheWindowManagerEndsWithStatusZero-D"
)
desktops=(bare_server openbox)

# yes when every case of the row ran and passed, no when one failed.
cell() {
    local desktop=$1 cases=$2 ran=0 case file outcome
    for case in $cases; do
        if [[ $case == *:* ]]; then
            [ "${case%%:*}" = "$desktop" ] || continue
            case=${case#*:}
        fi
        # D stands for the desktop's name at the end of a case's name.
        file="$results/$(sed "s/-D\$/-$desktop/; s/-D_/-${desktop}_/" <<<"$case")"
        [ -f "$file" ] || { echo "not run"; return; }
        outcome=$(cat "$file")
        case $outcome in
        pass) ran=1 ;;
        fail) echo "no"; return ;;
        *) echo "$outcome"; return ;;
        esac
    done
    if [ "$ran" -eq 1 ]; then echo "yes"; else echo "—"; fi
}

version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}
# What scripts/build-windows.sh built freeglut from.
freeglut=$(cat "$(dirname "$0")/../build/windows-deps/freeglut/zerthavel-freeglut-source" 2>/dev/null ||
    echo "freeglut")

newest=$(find "$results" -type f -printf '%T@\n' | sort -n | tail -n1)
stamp=$(date -u -d "@${newest%.*}" '+%Y-%m-%d %H:%M')
echo "Last run: $stamp; $(uname -m), Debian $(cat /etc/debian_version); Wine $(version wine), mingw-w64 g++ $(version g++-mingw-w64-x86-64-win32), $freeglut built static."
echo
echo "| check | bare Xvfb | openbox |"
echo "| --- | --- | --- |"
for row in "${rows[@]}"; do
    heading=${row%%|*}
    cases=${row#*|}
    line="| $heading"
    for desktop in "${desktops[@]}"; do
        line+=" | $(cell "$desktop" "$cases")"
    done
    echo "$line |"
done
