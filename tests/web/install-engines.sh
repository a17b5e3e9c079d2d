#!/usr/bin/env bash
# Installs the two browser engines the page's cases run in beside Chromium
# (which scripts/build-web.sh installs): WebKitGTK's
# MiniBrowser with its WebDriver (webkit2gtk-driver), and Firefox ESR with
# Debian's Firefox::Marionette (there is no geckodriver in Debian); both
# draw on a private Xvfb. The next configure of the Linux build then adds
# their cases (web/webkit/*, web/gecko/*):
#   tests/web/install-engines.sh
#   cmake --preset default -DZERTHAVEL_WEB_DIR=$PWD/build/web
#   ctest --test-dir build -L web -j 2
# Exits with status 2 where this Debian release offers none of the packages
# (the cases in those engines are then left out), 1 on any other failure.
set -euo pipefail
cd "$(dirname "$0")/../.."

# shellcheck source=scripts/lib/apt.sh
source scripts/lib/apt.sh
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh

packages=(webkit2gtk-driver firefox-esr libfirefox-marionette-perl xvfb python3-selenium)
if ! scripts/install-deps.sh --build-and-run "${packages[@]}" >&2; then
    if no_candidate "${packages[@]}"; then
        fail_status=2 fail "this Debian release lacks one of ${packages[*]}"
    fi
    fail "could not install ${packages[*]}"
fi
for engine in webkit gecko; do
    missing=$(PYTHONPATH=. /usr/bin/python3 tests/web/engines.py "$engine")
    [ -z "$missing" ] || fail "$engine still lacks: $missing"
done
