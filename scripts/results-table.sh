#!/usr/bin/env bash
# Prints, as a Markdown table, what the last run of the end-to-end desktop
# tests found on each desktop, with the installed versions of the desktops'
# packages. Usage: scripts/results-table.sh [BUILD_DIR]   (default: build)
# Run the tests first, e.g. `ctest --test-dir build -L e2e`; each behaviour's
# outcome is in BUILD_DIR/test-artifacts/desktop_results/DESKTOP.BEHAVIOUR.
set -euo pipefail

build=${1:-build}
results="$build/test-artifacts/desktop_results"
if [ ! -d "$results" ]; then
    echo "no desktop results in $results: run the e2e tests in $build first" >&2
    exit 1
fi

# The desktops with a window manager, from the table: name, label, packages
# whose versions count, placement, whether Alt+F4 is bound and reachable.
mapfile -t desktops < <(awk -F'\t' '!/^#/ && NF && $7 != "none" {
    print $1 "|" $2 "|" $3 "|" $7 "|" $10 }' "$(dirname "$0")/../tests/e2e/harness/desktops.tsv")
behaviours=(window picture up down second_cycle down_up_at_once resize_up_down esc close alt_f4)
headings=("title, size, place" "picture" "Up" "Down" "second Up/Down" "Down+Up at once"
    "resize, Up, Down" "Esc, exit 0" "close via WM, exit 0" "Alt+F4, exit 0")

version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}

cell() {
    local file="$results/$1.$2" placement=$3
    if [ ! -f "$file" ]; then
        echo "not run"
        return
    fi
    local outcome
    outcome=$(cat "$file")
    case "$outcome" in
    pass)
        if [ "$placement" = tiled ] && { [ "$2" = window ] || [ "$2" = down ] ||
            [ "$2" = resize_up_down ]; }; then
            echo "yes (to the tile)"
        else
            echo yes
        fi
        ;;
    fail) echo "**FAILS**" ;;
    *) echo "$outcome" ;;
    esac
}

newest=$(find "$results" -type f -printf '%TY-%Tm-%Td %TH:%TM\n' | sort | tail -n 1)
echo "Last run: $newest; $(uname -m), Debian $(cat /etc/debian_version 2>/dev/null || echo '?')."
echo
header="| desktop | versions"
rule="| --- | ---"
for h in "${headings[@]}"; do
    header+=" | $h"
    rule+=" | ---"
done
echo "$header |"
echo "$rule |"
for entry in "${desktops[@]}"; do
    IFS='|' read -r name shown packages placement alt_f4 <<<"$entry"
    versions=""
    for p in $packages; do
        versions+="${versions:+, }$p $(version "$p")"
    done
    row="| $shown | $versions"
    for b in "${behaviours[@]}"; do
        if [ "$b" = alt_f4 ] && [ "$alt_f4" = no ] && [ -f "$results/$name.window" ]; then
            row+=" | not bound or not reachable"
        else
            row+=" | $(cell "$name" "$b" "$placement")"
        fi
    done
    echo "$row |"
done
