#!/usr/bin/env bash
# Cross-builds the Windows program and its release ZIP with mingw-w64:
#   scripts/build-windows.sh
# Installs what is missing (mingw-w64, Wine for the tests that run the .exe,
# icoutils for the resource check), builds freeglut for mingw once from
# Debian's own source package into build/windows-deps/ (kept for the next
# run), builds build/windows/zerthavel.exe and the ZIP beside it, checks the
# .exe (scripts/check-windows-exe.sh) and prints the two paths as its last
# two lines. Windows builds are made on amd64 machines only: elsewhere it says
# so and exits with status 2, so that a caller can tell that from a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

# Its messages go to stderr: stdout carries the paths it made.
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh

arch=$(uname -m)
if [ "$arch" != x86_64 ]; then
    note "Windows builds are made on amd64 (x86_64) only; this machine is $arch"
    exit 2
fi

# What the build and the check need, each as the command that shows it is
# there and the package that brings it. The 64-bit compilers alone, with
# Windows' own threads (the default variant; the program starts no threads):
# the mingw-w64 package would add the 32-bit ones and the POSIX-threads
# variant, some 300 MB.
tools=(
    x86_64-w64-mingw32-g++:g++-mingw-w64-x86-64-win32
    x86_64-w64-mingw32-gcc:gcc-mingw-w64-x86-64-win32
    x86_64-w64-mingw32-windres:binutils-mingw-w64-x86-64
    x86_64-w64-mingw32-objdump:binutils-mingw-w64-x86-64
    wrestool:icoutils
    icotool:icoutils
    dpkg-source:dpkg-dev
)
packages=(g++-mingw-w64-x86-64-win32 icoutils dpkg-dev)
if ! scripts/install-deps.sh --build-and-run "${packages[@]}" >&2; then
    fail "could not install the Windows build's packages; install them with: apt-get install ${packages[*]}"
fi
for entry in "${tools[@]}"; do
    if ! command -v "${entry%%:*}" >/dev/null; then
        fail "${entry%%:*} is missing; install it with: apt-get install ${entry#*:}"
    fi
done

# Wine, for the tests that run the .exe. A Debian release may have none for
# a while (Debian testing has been without it): then the .exe is still
# built and checked, and the Linux build leaves its tests under Wine out,
# saying so. Anything else that keeps Wine away is a failure.
wine_packages=(wine wine64)
# shellcheck source=scripts/lib/apt.sh
source scripts/lib/apt.sh
if install_offered "this Debian release offers no Wine (${wine_packages[*]}): the .exe is built and checked, not run" \
    Wine "${wine_packages[@]}"; then
    if ! command -v wine >/dev/null; then
        fail "wine is missing; install it with: apt-get install wine"
    # Debian 12 keeps the 64-bit loader apart from the wine command.
    elif [ ! -e /usr/lib/wine/wine64 ] && ! command -v wine64 >/dev/null; then
        fail "Wine's 64-bit loader is missing; install it with: apt-get install wine64"
    fi
fi

deps=$PWD/build/windows-deps
prefix=$deps/freeglut
toolchain=$PWD/cmake/toolchain-mingw-w64-x86_64.cmake
stamp=$prefix/zerthavel-freeglut-source

# Prints a deb822 deb-src stanza for this machine's Debian suite: the URI and
# Signed-By of the machine's own entry for it, from debian.sources or, on
# machines set up by debootstrap, sources.list.
debian_source_stanza() {
    local codename=
    if [ -r /etc/os-release ]; then
        # shellcheck source=/dev/null
        codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    fi
    if [ -r /etc/apt/sources.list.d/debian.sources ]; then
        awk -v want="$codename" '
            BEGIN { RS = ""; FS = "\n" }
            {
                types = uri = suites = signed = ""; insigned = 0
                for (i = 1; i <= NF; i++) {
                    if ($i ~ /^[ \t]/) { if (insigned) signed = signed "\n" $i; continue }
                    insigned = 0
                    if ($i ~ /^Types:/) types = " " substr($i, 7) " "
                    else if ($i ~ /^URIs:/) { split(substr($i, 6), u, " "); uri = u[1] }
                    else if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
                    else if ($i ~ /^Signed-By:/) { signed = $i; insigned = 1 }
                }
                if (types !~ / deb / || uri == "" || uri ~ /security/) next
                split(suites, s, " ")
                suite = (want != "" && index(suites, " " want " ")) ? want : s[1]
                out = "Types: deb-src\nURIs: " uri "\nSuites: " suite "\nComponents: main"
                if (signed != "") out = out "\n" signed
                if (suite == want) { print out; printed = 1; exit }
                if (first == "") first = out
            }
            END { if (!printed && first != "") print first }
        ' /etc/apt/sources.list.d/debian.sources
    elif [ -r /etc/apt/sources.list ]; then
        awk -v want="$codename" '
            $1 != "deb" { next }
            {
                signed = ""; n = 2
                if ($2 ~ /^\[/) {
                    while (n <= NF) {
                        if ($n ~ /^\[?signed-by=/) { signed = $n; sub(/^\[?signed-by=/, "", signed); sub(/\]$/, "", signed) }
                        if ($n ~ /\]$/) { n++; break }
                        n++
                    }
                }
                uri = $n; suite = $(n + 1)
                if (uri ~ /security/) next
                out = "Types: deb-src\nURIs: " uri "\nSuites: " suite "\nComponents: main"
                if (signed != "") out = out "\nSigned-By: " signed
                if (suite == want) { print out; printed = 1; exit }
                if (first == "") first = out
            }
            END { if (!printed && first != "") print first }
        ' /etc/apt/sources.list
    fi
}

# apt's own configuration for fetching freeglut's source: a deb-src list and
# the lists folder under build/windows-deps/apt, so that /etc/apt and the
# machine's package lists stay as they are.
apt_dir=$deps/apt
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache")

# freeglut for mingw, built static once from Debian's own source package:
# Debian ships none built for Windows.
build_freeglut() {
    local list=$apt_dir/sources.list.d/debian-src.sources stanza
    stanza=$(debian_source_stanza)
    if [ -z "$stanza" ]; then
        fail "found no Debian package source in /etc/apt to take freeglut's source from; add a deb-src entry for your suite"
    fi
    rm -rf --one-file-system "$apt_dir"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    : >"$apt_dir/sources.list"
    printf '# Debian source packages, for the freeglut built for Windows.\n%s\n' "$stanza" >"$list"
    # Its own lists, so no lock of the machine's apt is taken.
    if ! apt-get -qq "${apt_options[@]}" update >"$deps/apt-update.log" 2>&1; then
        cat "$deps/apt-update.log" >&2
        fail "apt-get update of freeglut's source list ($list) failed"
    fi
    rm -rf --one-file-system "$deps/source" "$deps/freeglut-build" "$prefix"
    mkdir -p "$deps/source"
    local version src
    version=$(apt-cache "${apt_options[@]}" showsrc --only-source freeglut 2>/dev/null | sed -n 's/^Version: //p' | head -n 1)
    if [ -z "$version" ]; then
        fail "apt knows no source package freeglut from $list"
    fi
    # Debian's source package, its patches applied. Its patches only change
    # the shared library's version, so when a mirror has the upstream
    # tarball but not Debian's part of the package (seen for trixie's
    # 3.4.0-4), the upstream tarball alone makes the same static library.
    if (cd "$deps/source" && apt-get -q "${apt_options[@]}" source --only-source freeglut) >"$deps/source.log" 2>&1; then
        src=$(find "$deps/source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1)
    elif (cd "$deps/source" && apt-get -q "${apt_options[@]}" source --only-source --tar-only freeglut) >>"$deps/source.log" 2>&1; then
        note "freeglut for mingw: Debian's $version is not all on the mirror; building its upstream tarball"
        (cd "$deps/source" && tar -xf freeglut_*.orig.tar.*)
        src=$(find "$deps/source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1)
        version="$version (upstream tarball)"
    else
        fail "apt-get source freeglut failed (see build/windows-deps/source.log); a deb-src entry for your suite is in $list"
    fi
    if [ -z "$src" ] || [ ! -f "$src/CMakeLists.txt" ]; then
        fail "apt-get source freeglut unpacked no source tree (dpkg-dev installs dpkg-source); see build/windows-deps/source.log"
    fi
    # Static only (the .exe carries it), with GL/glut.h installed
    # (FREEGLUT_REPLACE_GLUT), stack-protected like the program's own code.
    # freeglut 3.4 asks for CMake 3.0's policies, which CMake 4 no longer
    # offers; 3.5's change nothing that it uses.
    if ! cmake -S "$src" -B "$deps/freeglut-build" -G Ninja \
        -DCMAKE_POLICY_VERSION_MINIMUM=3.5 \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS="-fstack-protector-strong" \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DFREEGLUT_BUILD_STATIC_LIBS=ON \
        -DFREEGLUT_BUILD_SHARED_LIBS=OFF \
        -DFREEGLUT_BUILD_DEMOS=OFF \
        -DFREEGLUT_REPLACE_GLUT=ON >"$deps/freeglut-build.log" 2>&1 ||
        ! cmake --build "$deps/freeglut-build" --target install >>"$deps/freeglut-build.log" 2>&1; then
        tail -n 20 "$deps/freeglut-build.log" >&2
        fail "building freeglut for mingw failed; see build/windows-deps/freeglut-build.log"
    fi
    # Written last: only a finished install is reused.
    echo "freeglut $version" >"$stamp"
}

if [ -s "$stamp" ] && [ -f "$prefix/lib/cmake/FreeGLUT/FreeGLUTConfig.cmake" ]; then
    note "freeglut for mingw: reusing $(cat "$stamp") in build/windows-deps/freeglut"
else
    note "freeglut for mingw: building it from Debian's source package"
    build_freeglut
    note "freeglut for mingw: built $(cat "$stamp") into build/windows-deps/freeglut"
fi

cmake -S . -B build/windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix" >&2
cmake --build build/windows >&2
cmake --build build/windows --target package >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
exe=$PWD/build/windows/zerthavel.exe
zip=$PWD/build/windows/zerthavel-$version-windows-x86_64.zip
if [ ! -f "$zip" ]; then
    fail "CPack made no $zip"
fi
scripts/check-windows-exe.sh "$exe" "$version" >&2
echo "$exe"
echo "$zip"
