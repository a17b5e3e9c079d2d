#!/usr/bin/env bash
# Checks a zerthavel.exe built for Windows:
#   scripts/check-windows-exe.sh EXE [VERSION]
# that it is a 64-bit Windows GUI program that needs no DLL but Windows' own
# (so that it runs from its ZIP as it is), that its linker made it
# relocatable (ASLR, high-entropy), DEP-compatible, and that it carries
# the project's icon and a version resource (of VERSION, when given).
# Prints one line per check, "ok: ..." or "FAILED: ...", and exits 1 if
# any failed. Needs binutils-mingw-w64-x86-64 and icoutils.
set -uo pipefail
# shellcheck source=scripts/lib/messages.sh
source "$(dirname "$0")/lib/messages.sh"

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
    echo "usage: $0 EXE [VERSION]" >&2
    exit 2
fi
exe=$1
version=${2:-}

objdump=x86_64-w64-mingw32-objdump
for tool in "$objdump:binutils-mingw-w64-x86-64" wrestool:icoutils icotool:icoutils; do
    if ! command -v "${tool%%:*}" >/dev/null; then
        fail_status=2 fail "${tool%%:*} is missing; install it with: apt-get install ${tool#*:}"
    fi
done
if [ ! -f "$exe" ]; then
    echo "FAILED: no such file: $exe"
    exit 1
fi

# A check's result, on stdout: what the checks print are the script's output.
failed=0
ok() { echo "ok: $*"; }
not_ok() { echo "FAILED: $*"; failed=1; }

headers=$("$objdump" -p "$exe" 2>&1)
if ! grep -q 'file format pei-x86-64' <<<"$headers"; then
    not_ok "not a 64-bit Windows (PE32+ x86-64) program: $(head -n 2 <<<"$headers" | tr '\n' ' ')"
    exit 1
fi
ok "a 64-bit Windows (PE32+ x86-64) program"

# DLLs that every Windows (7 and later) has; anything else (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll, freeglut.dll) would have to be
# shipped beside the .exe.
system_dlls=" advapi32.dll comctl32.dll comdlg32.dll gdi32.dll glu32.dll imm32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll opengl32.dll shell32.dll shlwapi.dll user32.dll version.dll winmm.dll ws2_32.dll "
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr -d '\r' | sort -fu)
all=$(tr '\n' ' ' <<<"$imports")
foreign=()
for dll in $imports; do
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
    case "$system_dlls" in
        *" $lower "*) ;;
        *) case "$lower" in api-ms-win-*.dll | ucrtbase.dll) ;; *) foreign+=("$dll") ;; esac ;;
    esac
done
if [ -z "$imports" ]; then
    not_ok "imports no DLL at all (objdump found no import table)"
elif [ ${#foreign[@]} -gt 0 ]; then
    not_ok "imports DLLs that are not Windows' own: ${foreign[*]} (all: ${all% })"
else
    ok "imports only Windows system DLLs: ${all% }"
fi

missing=()
for flag in DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA; do
    grep -qw "$flag" <<<"$headers" || missing+=("$flag")
done
if [ ${#missing[@]} -gt 0 ]; then
    not_ok "DllCharacteristics lack ${missing[*]}"
else
    ok "DllCharacteristics: DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA"
fi

if grep -Eq '^Subsystem[[:space:]]+0*2[[:space:]]' <<<"$headers"; then
    ok "Windows GUI subsystem (no console window)"
else
    not_ok "not the Windows GUI subsystem: $(grep '^Subsystem' <<<"$headers")"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The icon: the group freeglut gives its window class (GLUT_ICON), with the
# sizes Windows picks from.
if wrestool -l --type=14 "$exe" 2>/dev/null | grep -q "name='GLUT_ICON'" &&
    wrestool -x --type=14 --name=GLUT_ICON "$exe" >"$work/icon.ico" 2>/dev/null; then
    sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | uniq | tr '\n' ' ')
    absent=()
    for size in 16x16 32x32 48x48 256x256; do
        case " $sizes" in *" $size "*) ;; *) absent+=("$size") ;; esac
    done
    if [ ${#absent[@]} -gt 0 ]; then
        not_ok "icon GLUT_ICON lacks the sizes ${absent[*]} (has: $sizes)"
    else
        ok "icon GLUT_ICON: ${sizes% }"
    fi
else
    not_ok "no icon resource named GLUT_ICON"
fi

# The version resource: its fixed part (signature 0xFEEF04BD, then the
# structure's version, then the file version, major and minor in the
# high word's halves) and its strings, each key on a line of its own and
# the value on the next.
if wrestool -x --raw --type=16 "$exe" >"$work/version.bin" 2>/dev/null && [ -s "$work/version.bin" ]; then
    read -r signature _ file_ms file_ls < <(od -An -tx4 -j40 -N16 "$work/version.bin")
    strings=$(strings -e l -n 3 "$work/version.bin")
    value() { awk -v key="$1" 'found { print; exit } $0 == key { found = 1 }' <<<"$strings"; }
    product=$(value ProductName)
    product_version=$(value ProductVersion)
    file_version=$(value FileVersion)
    copyright=$(value LegalCopyright)
    description=$(value FileDescription)
    fixed=
    if [ "$signature" = feef04bd ]; then
        fixed=$((16#$file_ms >> 16)).$((16#$file_ms & 0xffff)).$((16#$file_ls >> 16))
    fi
    problems=()
    [ -n "$fixed" ] || problems+=("no VS_FIXEDFILEINFO")
    [ "$product" = Zerthavel ] || problems+=("ProductName is '$product'")
    [ -n "$description" ] || problems+=("no FileDescription")
    case "$copyright" in *Copyright*License*) ;; *) problems+=("LegalCopyright is '$copyright'") ;; esac
    if [ -n "$version" ]; then
        [ "$product_version" = "$version" ] || problems+=("ProductVersion is '$product_version', not $version")
        [ "$file_version" = "$version" ] || problems+=("FileVersion is '$file_version', not $version")
        [ "$fixed" = "$version" ] || problems+=("the fixed file version is '$fixed', not $version")
    fi
    if [ ${#problems[@]} -gt 0 ]; then
        not_ok "version resource: $(printf '%s; ' "${problems[@]}" | sed 's/; $//')"
    else
        ok "version resource: $product $product_version (file version $fixed), \"$description\", \"$copyright\""
    fi
else
    not_ok "no version resource"
fi

exit "$failed"
