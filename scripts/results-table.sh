#!/usr/bin/env bash
# Prints, as a Markdown table, what the last test run found:
#   scripts/results-table.sh TABLE [JUNIT_XML]   (default: build/junit.xml)
# TABLE is one of the groups below: desktops (the native program's
# behaviours on each desktop), windows (the Windows program under Wine), web.
#
# The record is ctest's JUnit XML, which the test presets write into the
# build tree (ctest --output-junit). The script knows no test by name: a
# case's group is the prefix of its ctest name (wine/, web/, none), its
# desktop the end of its gtest name (DESKTOP or DESKTOP_VARIANT, any desktop
# of tests/e2e/harness/desktops.tsv), and its rows the behaviours it reports
# in its output ("[ BEHAVIOUR ] NAME: pass|fail|not reached"), or, where it
# reports none, the case itself. A table has a row per behaviour or case and
# a column per desktop (or one "result" column for cases on no desktop),
# with the versions of the desktops' packages and their notes from the table.
# The web table has a column per browser engine instead (web/CASE is
# Chromium's, web/webkit/CASE and web/gecko/CASE the others'), and notes
# every reason a case was skipped for.
set -euo pipefail
cd "$(dirname "$0")/.."

# One line per group: its table, the prefix of its ctest names, which of its
# cases make rows (reported: only the behaviours reported; cases: every case)
# and the packages whose versions it shows beyond its desktops'.
groups=(
    "desktops||reported|"
    "windows|wine/|cases|wine g++-mingw-w64-x86-64-win32"
    "web|web/|cases|chromium"
)

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
table=${1:-}
junit=${2:-build/junit.xml}
group=
for entry in "${groups[@]}"; do
    [ "${entry%%|*}" != "$table" ] || group=$entry
done
if [ -z "$group" ]; then
    usage >&2
    exit 2
fi
IFS='|' read -r _ prefix rows packages <<<"$group"
all_prefixes=
for entry in "${groups[@]}"; do
    IFS='|' read -r _ other _ <<<"$entry"
    all_prefixes+=" $other"
done
if [ ! -s "$junit" ]; then
    echo "no test record in $junit: run the tests first (scripts/test.sh, or ctest --preset default)" >&2
    exit 1
fi

version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}
versions() {
    local package out=
    for package in "$@"; do
        out+="${out:+, }$package $(version "$package")"
    done
    echo "$out"
}

# The desktops, with the versions of their packages, for the columns.
desktops=$(mktemp)
trap 'rm -f "$desktops"' EXIT
# The web table's columns are the browser engines instead: a case's engine
# is the part of its name after web/ (web/webkit/CASE, web/gecko/CASE), and
# Chromium's cases (web/CASE) have none.
default_column=
if [ "$table" = web ]; then
    default_column=chromium
    printf '%s\t%s\t%s\t-\n' \
        chromium "Chromium (Blink)" "$(versions chromium chromium-driver)" \
        webkit "WebKitGTK (MiniBrowser)" "$(versions libwebkit2gtk-4.1-0 webkit2gtk-driver)" \
        gecko "Firefox ESR (Gecko)" "$(versions firefox-esr libfirefox-marionette-perl)" \
        >"$desktops"
else
    while IFS=$'\t' read -r name label desktop_packages note; do
        # shellcheck disable=SC2086 # a list of package names
        printf '%s\t%s\t%s\t%s\n' "$name" "$label" "$(versions $desktop_packages)" "$note"
    done < <(cmake -DCOLUMNS=name,label,packages,note -P tests/e2e/harness/desktop_table.cmake) \
        >"$desktops"
fi

about="$(uname -m), Debian $(cat /etc/debian_version 2>/dev/null || echo '?')"
# shellcheck disable=SC2086 # a list of package names
[ -z "$packages" ] || about+="; $(versions $packages)"
# What scripts/build-windows.sh built freeglut from, where it did.
if [ "$table" = windows ] && [ -s build/windows-deps/freeglut/zerthavel-freeglut-source ]; then
    about+="; $(cat build/windows-deps/freeglut/zerthavel-freeglut-source) built static"
fi

awk -v prefix="$prefix" -v prefixes="$all_prefixes" -v rows="$rows" -v about="$about" -v table="$table" \
    -v defaultColumn="$default_column" '
function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s)
    gsub(/&apos;/, "\047", s); gsub(/&amp;/, "\\&", s)
    return s
}
function attribute(line, name,    rest) {
    rest = line
    if (!match(rest, name "=\"[^\"]*\"")) return ""
    return unescape(substr(rest, RSTART + length(name) + 2, RLENGTH - length(name) - 3))
}
function cellText(s) { gsub(/\|/, "\\|", s); return s }
# The worse of two outcomes of one cell.
function worse(a, b) { return rank[a] >= rank[b] ? a : b }
function put(row, column, outcome,    value) {
    if (!(row in rowSeen)) { rowSeen[row] = 1; rowOrder[++rowCount] = row }
    columnSeen[column] = 1
    key = row SUBSEP column
    # (mawk makes the element before it evaluates the value assigned to it)
    value = (key in cell) ? worse(cell[key], outcome) : outcome
    cell[key] = value
}
# Splits a case name (without its group prefix) into its case, desktop and
# variant: the part with a dot is SUITE.CASE, what follows it the parameter.
function place(rest,    parts, n, i, k, param, d, best) {
    n = split(rest, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) if (index(parts[i], ".")) { k = i; break }
    # Names without SUITE.CASE in a table of columns by name (the engines):
    # the first part names the column, or there is none and the default one.
    if (k == 0 && defaultColumn != "") {
        caseName = rest; desktop = defaultColumn; variant = ""
        if (n >= 2 && (parts[1] in label)) {
            desktop = parts[1]; caseName = substr(rest, length(parts[1]) + 2)
        }
        return
    }
    if (k == 0) { caseName = rest; param = "" }
    else {
        caseName = parts[k]; param = ""
        for (i = k + 1; i <= n; i++) param = param (param == "" ? "" : "/") parts[i]
    }
    desktop = ""; variant = param; best = 0
    for (d in label) {
        if (param == d) { desktop = d; variant = ""; return }
        if (index(param, d "_") == 1 && length(d) > best) {
            best = length(d); desktop = d; variant = substr(param, length(d) + 2)
        }
    }
}
function finish(    i, row) {
    if (name == "") return
    sub(/  #.*$/, "", name)
    inGroup = 0
    if (prefix != "" && index(name, prefix) == 1) { inGroup = 1; rest = substr(name, length(prefix) + 1) }
    if (prefix == "") {
        inGroup = 1; rest = name
        for (g in otherPrefixes) if (index(name, g) == 1) inGroup = 0
    }
    if (inGroup) {
        place(rest)
        outcome = status == "run" ? "yes" : status == "fail" ? "**FAILS**" : \
                  skipped ? "skipped" : "not run"
        if (markerCount > 0) {
            for (i = 1; i <= markerCount; i++) put(marker[i], desktop, markerOutcome[i])
        } else if (rows == "cases") {
            row = "`" caseName "`" (variant == "" ? "" : " " variant)
            put(row, desktop, outcome)
        } else if (outcome == "skipped" && desktop != "") {
            columnSeen[desktop] = 1; columnFill[desktop] = "skipped"; fills++
        }
        # In the web table every reason, with the cases it keeps from running.
        if (outcome == "skipped" && desktop != "" && skipReason != "") {
            if (defaultColumn == "") skipNote[desktop] = skipReason
            else {
                key = desktop SUBSEP skipReason
                if (key in skipCases) skipCases[key] = skipCases[key] ", `" caseName "`"
                else {
                    reasonOf[desktop, ++reasons[desktop]] = skipReason
                    skipCases[key] = "`" caseName "`"
                }
            }
        }
        ran++
    }
    name = ""
}
BEGIN {
    FS = "\t"
    rank["yes"] = 0; rank["skipped"] = 1; rank["not run"] = 2; rank["not reached"] = 3
    rank["**FAILS**"] = 4
    split(prefixes, known, " ")
    for (i in known) if (known[i] != prefix) otherPrefixes[known[i]] = 1
}
FNR == NR { order[++desktopCount] = $1; label[$1] = $2; versionsOf[$1] = $3; note[$1] = $4; next }
/<testsuite / || /^[ \t]*timestamp=/ { if ((t = attribute($0, "timestamp")) != "") stamp = t }
/<testcase / {
    finish()
    name = attribute($0, "name"); status = attribute($0, "status")
    skipped = 0; skipReason = ""; markerCount = 0; afterSkip = 0
}
/<skipped / { skipped = 1 }
/<system-out>/ { sub(/.*<system-out>/, "") }
{
    line = unescape($0)
    if (afterSkip) { skipReason = line; afterSkip = 0 }
    if (line ~ /: Skipped$/) afterSkip = 1
    if (line ~ /^\[ BEHAVIOUR \] /) {
        text = substr(line, 15)
        split(text, pieces, ": ")
        result = pieces[length(pieces)]
        behaviour = substr(text, 1, length(text) - length(result) - 2)
        markerCount++
        marker[markerCount] = behaviour
        markerOutcome[markerCount] = result == "pass" ? "yes" : result == "fail" ? "**FAILS**" : result
    }
}
/<\/testcase>/ { finish() }
END {
    finish()
    if (rowCount == 0 && fills == 0) {
        print "no " table " results in the record: run those tests first" > "/dev/stderr"
        exit 1
    }
    sub(/T/, " ", stamp)
    print "Last run: " substr(stamp, 1, 16) "; " about "."
    print ""
    header = "| |"; rule = "| --- |"; versionRow = "| versions |"; n = 0
    for (i = 1; i <= desktopCount; i++) if (order[i] in columnSeen) columns[++n] = order[i]
    if ("" in columnSeen) columns[++n] = ""
    for (i = 1; i <= n; i++) {
        c = columns[i]
        header = header " " (c == "" ? "result" : cellText(label[c])) " |"
        rule = rule " --- |"
        versionRow = versionRow " " (c == "" ? "" : cellText(versionsOf[c])) " |"
    }
    print header; print rule; print versionRow
    for (r = 1; r <= rowCount; r++) {
        line = "| " cellText(rowOrder[r]) " |"
        for (i = 1; i <= n; i++) {
            key = rowOrder[r] SUBSEP columns[i]
            value = (key in cell) ? cell[key] : (columns[i] in columnFill) ? columnFill[columns[i]] : "—"
            line = line " " value " |"
        }
        print line
    }
    for (c in reasons) {
        skipNote[c] = ""
        for (i = 1; i <= reasons[c]; i++) {
            key = c SUBSEP reasonOf[c, i]
            skipNote[c] = skipNote[c] (i > 1 ? "; " : "") skipCases[key] ": " reasonOf[c, i]
        }
    }
    notes = 0
    for (i = 1; i <= n; i++) {
        c = columns[i]
        if (c == "") continue
        text = note[c] == "-" ? "" : note[c]
        if (c in skipNote) text = text (text == "" ? "" : "; ") "skipped here: " skipNote[c]
        if (text == "") continue
        if (!notes++) print ""
        print "- " label[c] ": " text
    }
}
' "$desktops" "$junit"
