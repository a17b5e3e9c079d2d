#!/usr/bin/env bash
# Measures the web page with Lighthouse:
#   ci/lighthouse.sh [--record-only CATEGORY]... PAGE_DIR [RECORD]
#
# PAGE_DIR holds the built page (index.html, index.js, index.wasm, as in
# build/web). It is served as the README says, python3 -m http.server
# --bind 127.0.0.1 -d PAGE_DIR, on a port the system picks (so that runs at
# the same time never collide), and Lighthouse (npm's, the version pinned in
# ci/lighthouse/, installed with npm ci into a build folder) measures it in
# Debian's Chromium, headless, off the network, in a fresh profile, under
# its mobile preset (the default: a phone's screen, 4x slowed CPU, a slow
# network) and its desktop preset. It prints the table of the four
# categories' scores (performance, accessibility, best practices, SEO) per
# preset and the metrics that make the performance score, and writes them
# into RECORD (Markdown) if given, headed by the commit, date and machine,
# with Lighthouse's whole reports beside it (RECORD without .md, then
# -mobile.json and -desktop.json).
#
# Text compression and cache lifetime are left out of every figure: they are
# audits of the server, and Python's http.server does neither; the page's
# real servers do as they are set up.
#
# Exit status 1 if any category scored below 0.95 under either preset, with
# the category, the preset and the titles of the audits that cost it points
# on stderr; a category named with --record-only (e.g. performance) is
# recorded, not checked. Status 2: a mistake of use, or nothing to measure
# with (no npm, no Chromium, no page).
#
# Environment:
#   ZERTHAVEL_LIGHTHOUSE_DIR  where Lighthouse is installed (default
#                             build/lighthouse); reinstalled there when the
#                             pinned lockfile changes
#   CHROME_PATH               the Chromium (default /usr/bin/chromium)
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
script_name=lighthouse fail_status=2
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh
# shellcheck source=scripts/lib/provenance.sh
source scripts/lib/provenance.sh

record_only=()
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help)
        usage
        exit 0
        ;;
    --record-only)
        [ $# -ge 2 ] || fail "--record-only needs a category"
        record_only+=(--record-only "$2")
        shift
        ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
    shift
done
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    fail "usage: ci/lighthouse.sh [--record-only CATEGORY]... PAGE_DIR [RECORD]"
fi
page=$1 record=${2:-}
[ -s "$page/index.html" ] || fail "no page in $page (index.html missing)"
command -v npm >/dev/null || fail "no npm here: Lighthouse comes from npm (Node.js's package manager)"
chrome=${CHROME_PATH:-/usr/bin/chromium}
[ -x "$chrome" ] || fail "no Chromium at $chrome (Debian's chromium package)"

# The pinned Lighthouse, installed from the lockfile alone (npm ci checks
# every package's integrity hash), outside the source tree.
lighthouse_dir=${ZERTHAVEL_LIGHTHOUSE_DIR:-build/lighthouse}
lighthouse=$lighthouse_dir/node_modules/.bin/lighthouse
if ! cmp -s ci/lighthouse/package-lock.json "$lighthouse_dir/package-lock.json" ||
    ! cmp -s ci/lighthouse/package.json "$lighthouse_dir/package.json" || [ ! -x "$lighthouse" ]; then
    say "installing Lighthouse into $lighthouse_dir (npm ci)"
    mkdir -p "$lighthouse_dir"
    cp ci/lighthouse/package.json ci/lighthouse/package-lock.json "$lighthouse_dir/"
    (cd "$lighthouse_dir" && npm ci --no-audit --no-fund --loglevel=error) ||
        fail "npm ci in $lighthouse_dir failed"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/zerthavel-lighthouse.XXXXXX")
server=''
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if [ -n "$server" ] && kill "$server" 2>/dev/null; then
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# Port 0: the system gives the server a free port, which it names in its
# first line.
PYTHONUNBUFFERED=1 python3 -m http.server --bind 127.0.0.1 -d "$page" 0 >"$work/server.log" 2>&1 &
server=$!
port=''
for _ in $(seq 300); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$work/server.log")
    [ -z "$port" ] || break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$port" ]; then
    cat "$work/server.log" >&2
    fail "the page's server did not start"
fi
url=http://127.0.0.1:$port/

# Software WebGL (SwiftShader), as the page's tests run it; nothing of
# Chromium's own reaches the network; a profile of this run's own. The
# sandbox cannot run as root, so only then is it turned off.
flags="--headless=new --use-angle=swiftshader --enable-unsafe-swiftshader"
[ "$(id -u)" -ne 0 ] || flags+=" --no-sandbox"
flags+=" --disable-background-networking --disable-component-update --disable-sync"
flags+=" --disable-quic --no-first-run"
reports=()
for preset in mobile desktop; do
    preset_option=()
    [ "$preset" = mobile ] || preset_option=(--preset="$preset")
    mkdir -p "$work/profile-$preset"
    if ! CHROME_PATH=$chrome "$lighthouse" "$url" "${preset_option[@]}" \
        --chrome-flags="$flags --user-data-dir=$work/profile-$preset" \
        --only-categories=performance,accessibility,best-practices,seo \
        --skip-audits=uses-text-compression,uses-long-cache-ttl \
        --output=json --output-path="$work/$preset.json" --quiet >"$work/$preset.log" 2>&1; then
        cat "$work/$preset.log" >&2
        fail "Lighthouse's $preset run failed"
    fi
    reports+=("$preset=$work/$preset.json")
done
chromium_version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["environment"]["hostUserAgent"])' \
    "$work/mobile.json" | sed -n 's/.*\(Chrome\/[0-9.]*\).*/\1/p')
lighthouse_version=$("$lighthouse" --version)

status=0
table=$(ci/lighthouse_report.py "${record_only[@]}" "${reports[@]}" 2>"$work/below") || status=$?
if [ -z "$table" ]; then
    cat "$work/below" >&2
    fail "the reports could not be read"
fi
echo "$table"
while read -r line; do note "$line"; done <"$work/below"
if [ -n "$record" ]; then
    checked="every category is checked against 0.95"
    [ ${#record_only[@]} -eq 0 ] ||
        checked="every category but ${record_only[*]//--record-only /} is checked against 0.95; that is recorded only"
    {
        echo "# The web page under Lighthouse"
        echo
        provenance
        echo
        echo "Measured by \`ci/lighthouse.sh\` with Lighthouse $lighthouse_version (npm's, pinned in"
        echo "ci/lighthouse/) in Debian's Chromium (${chromium_version:-version unknown}), headless, WebGL in"
        echo "software (SwiftShader), the page served by \`python3 -m http.server\`; the mobile"
        echo "preset (Lighthouse's default: 4x slowed CPU, slow network) and the desktop one; $checked."
        echo "The audits of text compression and cache lifetime are left out: they are the"
        echo "server's, and Python's http.server does neither."
        echo
        echo "$table"
        if [ "$status" -ne 0 ]; then
            echo
            echo "Below 0.95:"
            echo
            sed 's/^/- /' "$work/below"
        fi
    } >"$record"
    # The whole reports beside it, for what the table does not show.
    for preset in mobile desktop; do
        cp "$work/$preset.json" "${record%.md}-$preset.json"
    done
    say "the record is in $record, the reports in ${record%.md}-{mobile,desktop}.json"
fi
exit "$status"
