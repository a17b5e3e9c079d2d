#!/usr/bin/env bash
# Builds the page, the program in WebAssembly and WebGL, with Debian's
# Emscripten, and its release ZIP:
#   scripts/build-web.sh
# Installs what is missing (emscripten; chromium, chromium-driver,
# python3-selenium and python3-pytest for the tests that open the page),
# builds build/web/ with the `web` preset (index.html, index.js, index.wasm
# and the icon), makes build/web/zerthavel-VERSION-web.zip, and prints the
# page's folder and the ZIP as its last two lines. Where this Debian release offers no Emscripten
# it says so and exits with status 2, so that a caller can tell that from a
# failure. Serve the folder over HTTP to open it (see README.md, *The web page*).
set -euo pipefail
cd "$(dirname "$0")/.."

# Its messages go to stderr: stdout carries the paths it made.
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh
# shellcheck source=scripts/lib/apt.sh
source "$(dirname "$0")/lib/apt.sh"

packages=(emscripten)
if ! scripts/install-deps.sh --build-and-run "${packages[@]}" >&2; then
    if no_candidate "${packages[@]}"; then
        note "this Debian release offers no Emscripten (package emscripten): the page is not built"
        exit 2
    fi
    fail "could not install Emscripten; install it with: apt-get install ${packages[*]}"
fi
# The page's tests: a release without them still builds the page, and the
# Linux build leaves the tests out, saying so.
test_packages=(chromium chromium-driver python3-selenium python3-pytest)
install_offered "this Debian release lacks one of ${test_packages[*]}: the page is built, not tested" \
    "the page's test tools" "${test_packages[@]}" || true
if ! command -v emcc >/dev/null; then
    fail "emcc is missing; install it with: apt-get install emscripten"
fi

# emcc runs parts of itself on Node.js and takes acorn and the like from
# Debian's Node.js modules; a Node.js that is not Debian's (NodeSource's,
# nvm's) does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The preset names Debian's toolchain file; should a release keep it
# elsewhere, the package's own file list knows.
toolchain=$(dpkg -L emscripten 2>/dev/null | grep '/cmake/Modules/Platform/Emscripten\.cmake$' | head -n 1 || true)
note "Emscripten $(emcc --version 2>/dev/null | head -n 1 | grep -o '[0-9][0-9]*\.[0-9][0-9]*\.[0-9][0-9]*' | head -n 1)"
cmake --preset web ${toolchain:+"-DCMAKE_TOOLCHAIN_FILE=$toolchain"} >&2
cmake --build --preset web >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/web/CMakeCache.txt)
page=$PWD/build/web
zip=$page/zerthavel-$version-web.zip
for file in index.html index.js index.wasm zerthavel.png README.txt "$(basename "$zip")"; do
    if [ ! -s "$page/$file" ]; then
        fail "the build made no $page/$file"
    fi
done
note "page: $(for f in index.html index.js index.wasm; do printf '%s %s B, ' "$f" "$(stat -c %s "$page/$f")"; done)ZIP $(stat -c %s "$zip") B"
echo "$page"
echo "$zip"
