#!/usr/bin/env bash
# Builds and tests the Debian package on Debian's release architectures,
# each in a fresh root of its own:
#   ci/architectures.sh [--jobs N] [--cores N] [ARCH[:SUITE]...]
# (scripts/test.sh --architectures runs it with no arguments). ARCH is one
# of amd64 i386 arm64 armhf riscv64 ppc64el s390x armel; default: all of
# them, on the suites of the table below (SUITE chooses another). For each
# it makes a root of Debian's build essentials and the package's build
# dependencies with mmdebstrap (--variant=buildd, cached for a week),
# clones this repository's committed HEAD into /root/zerthavel there, and
# runs dpkg-buildpackage -us -uc -b, whose tests are the package's own (the
# test preset `package`), DEB_BUILD_OPTIONS=parallel=CORES (default 2).
# amd64 and i386 run natively; the others through trixie's qemu-user,
# fetched from the mirror into the cache and unpacked there (never
# installed), under ci/fresh/sandbox.sh --emulate. Up to N architectures
# (default: the usable cores / CORES) run at a time, the longest first.
#
# It writes docs/results/architectures.md: per architecture the suite, Mesa,
# how it ran (natively, or qemu's version), the renderer as glxinfo -B names
# it, the build's and the tests' times and the cases passed; then the cases
# that failed. The rows of architectures not run this time are kept from the
# record as it was, each naming its own commit and date. Each build's log is
# kept in the work tree as package-<name>.log (<name> is the suite, with
# -ARCH unless ARCH is this machine's). Exit status 0 only if every build
# passed.
#
# Needs root (mmdebstrap, namespaces, chroot) and, for the emulated
# architectures, Linux 6.7 or later. Environment: ZERTHAVEL_FRESH_DIR,
# ZERTHAVEL_FRESH_CACHE, ZERTHAVEL_FRESH_MIRROR, ZERTHAVEL_FRESH_KEEP and
# ZERTHAVEL_FRESH_LIMIT (per build; default 3600 s), as for
# ci/test-fresh.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
# The whole script is one block, read before any of it runs: a run of an
# hour must not read a newer copy of its rest.
{

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
script_name=architectures fail_status=2
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh

# The suite each architecture is built on: trixie, the stable release, but
# for ppc64el and s390x, for which the mirror used here lacks about 28 of a
# build root's packages from trixie's point updates (forky has them all).
# Forky has no armel.
declare -A suite_of=([amd64]=trixie [i386]=trixie [arm64]=trixie [armhf]=trixie
    [riscv64]=trixie [ppc64el]=forky [s390x]=forky [armel]=trixie)
# The longest first, so that a parallel run ends soonest.
all_architectures=(s390x arm64 armhf ppc64el riscv64 amd64 i386 armel)
# The environment of an architecture's build, beyond the clean one, and why.
# None needs one now; each root is made anew from its base, which holds no
# Mesa shader cache, so no build reuses another's shaders.
declare -A build_env=()
declare -A build_env_why=()
record=docs/results/architectures.md

# The side inside the root, from the clone's top: the facts of the root in
# /root/facts, then the build.
if [ "${1:-}" = --inside ]; then
    build_cores=$2
    facts=/root/facts
    {
        echo "debian=$(cat /etc/debian_version)"
        echo "mesa=$(dpkg-query -W -f '${Version}' libgl1-mesa-dri)"
        # shellcheck disable=SC2016 # expanded by that bash
        echo "renderer=$(bash -c 'source scripts/lib/xvfb.sh && xvfb_start 640x480 >&2 &&
            glxinfo -B | sed -n "s/^OpenGL renderer string: //p"' || true)"
    } >"$facts"
    # This kernel runs i386's programs natively; dpkg's and the compiler's
    # idea of the machine then comes from uname, which says x86_64 unless told.
    personality=()
    [ "$(dpkg --print-architecture)" != i386 ] || personality=(setarch i686)
    start=$(date +%s) status=0
    DEB_BUILD_OPTIONS="parallel=$build_cores" "${personality[@]}" dpkg-buildpackage -us -uc -b || status=$?
    echo "seconds=$(($(date +%s) - start))" >>"$facts"
    echo "status=$status" >>"$facts"
    exit "$status"
fi

jobs='' per_build=2
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage && exit 0 ;;
    -j | --jobs) jobs=${2:?} && shift ;;
    --cores) per_build=${2:?} && shift ;;
    -*) usage >&2 && exit 2 ;;
    *) break ;;
    esac
    shift
done
[[ "$per_build" =~ ^[1-9][0-9]*$ ]] || fail "--cores wants a number, not '$per_build'"
[ -n "$jobs" ] || jobs=$(($(nproc) / per_build))
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
requested=("$@")
[ $# -gt 0 ] || requested=("${all_architectures[@]}")
host_arch=$(dpkg --print-architecture)

# ARCH[:SUITE] -> arch, suite, name (of its files), emulate (empty if native)
parse_target() {
    arch=${1%%:*} suite=${suite_of[${1%%:*}]:-}
    [ -n "$suite" ] || fail "unknown architecture '$arch' (known: ${all_architectures[*]})"
    case "$1" in *:*) suite=${1#*:} ;; esac
    name=$suite-$arch emulate=$arch
    [ "$arch" != "$host_arch" ] || name=$suite
    case "$arch" in "$host_arch" | i386) emulate= ;; esac
}
targets=() emulating=
for known in "${all_architectures[@]}"; do
    for target in "${requested[@]}"; do
        parse_target "$target"
        [ "$arch" = "$known" ] || continue
        targets+=("$target")
        [ -z "$emulate" ] || emulating=1
    done
done

if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "needs root (mmdebstrap, namespaces, chroot)"
    exec sudo --preserve-env=ZERTHAVEL_FRESH_DIR,ZERTHAVEL_FRESH_CACHE,ZERTHAVEL_FRESH_MIRROR,ZERTHAVEL_FRESH_KEEP,ZERTHAVEL_FRESH_LIMIT,XDG_CACHE_HOME \
        "$0" --jobs "$jobs" --cores "$per_build" "${targets[@]}"
fi
sane_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH="$PATH:$sane_path"
fail_status=1

# shellcheck source=ci/fresh/common.sh
source ci/fresh/common.sh
limit=${ZERTHAVEL_FRESH_LIMIT:-3600}
[ -z "$emulating" ] || check_user_binfmt
install_root_tools
commit=$(git rev-parse HEAD)
note "building commit $commit ($(git log -1 --format=%s "$commit"))"
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    note "uncommitted changes in the working tree are not built"
took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

[ -z "$emulating" ] || fetch_qemu

# Runs ci/fresh/sandbox.sh ARGS (for target $emulate) under a clean
# environment, plus the NAME=VALUE words in the array extra_env, and the
# give-up limit.
child=
sandbox() {
    local status=0
    env -i PATH="$sane_path" HOME=/root USER=root LOGNAME=root SHELL=/bin/bash "${extra_env[@]}" \
        timeout --kill-after=30 "$limit" \
        ci/fresh/sandbox.sh ${emulate:+--emulate "$emulate" --qemu "$qemu_root/usr/bin"} "$@" &
    child=$!
    wait "$child" || status=$?
    child=
    return "$status"
}
# shellcheck disable=SC2317 # called in traps
stop_child() {
    if [ -n "$child" ] && kill -TERM "$child"; then wait "$child" || true; fi
}

# Makes (or reuses) the cached base of the target, its build dependencies
# (as debian/control of the commit names them) installed; sets base. The
# .debs go into the cache's debs-<name>, shared with ci/test-fresh.sh.
make_base() {
    local tmp=$work/package-$name-mmdebstrap debs=$cache/debs-$name options=() lock key
    local extra_env=(TMPDIR="$tmp")
    key=$(git show "$commit:debian/control" | sha256sum | cut -c1-12)
    base=$cache/$name-buildd-$key.tar
    exec {lock}>"$cache/$name-buildd.lock"
    flock "$lock"
    if [ -z "$(find "$base" -mtime -7 2>/dev/null)" ]; then
        rm -f "$cache/$name"-buildd-*.tar
        remove_tree "$tmp"
        mkdir -p "$tmp/source" "$debs"
        git archive "$commit" debian | tar -x -C "$tmp/source"
        options=(--arch="$arch")
        case "$suite" in forky | sid) options+=(--aptopt='Acquire::Check-Valid-Until "false"') ;; esac
        # This kernel runs i386 itself: mmdebstrap's check of how a foreign
        # architecture runs would want arch-test. No sysfs when emulated: in
        # the emulation's user namespace mmdebstrap could only bind the host's.
        [ "$arch" = "$host_arch" ] || options+=(--skip=check/qemu)
        [ -z "$emulate" ] || options+=(--skip=chroot/mount/sys)
        note "$name: mmdebstrap from $mirror (log: ${work#"$PWD"/}/package-$name-mmdebstrap.log)"
        mapfile -t apt_sources < <(fresh_sources "$suite")
        # shellcheck disable=SC2016 # the hooks' $1 is expanded by mmdebstrap
        if ! sandbox mmdebstrap --mode=root --variant=buildd --include=mesa-utils \
            --dpkgopt=force-unsafe-io "${options[@]}" \
            --skip=download/empty --skip=essential/unlink \
            --setup-hook='mkdir -p "$1"/var/cache/apt/archives' \
            --setup-hook="sync-in $debs /var/cache/apt/archives/" \
            --customize-hook='mkdir -p "$1"/tmp/zerthavel' \
            --customize-hook="copy-in $tmp/source/debian /tmp/zerthavel" \
            --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y --no-install-recommends /tmp/zerthavel' \
            --customize-hook='rm -rf "$1"/tmp/zerthavel' \
            --customize-hook="sync-out /var/cache/apt/archives $debs" \
            --format=tar "$suite" "$base.part" "${apt_sources[@]}" \
            >"$work/package-$name-mmdebstrap.log" 2>&1 </dev/null; then
            remove_tree "$tmp" || true
            setup_failure=$(grep -E '^(E|W): ' "$work/package-$name-mmdebstrap.log" |
                grep -vE 'Download is performed unsandboxed' | head -n1 | cut -c1-200)
            note "$name: mmdebstrap failed: ${setup_failure:-see its log}"
            return 1
        fi
        mv "$base.part" "$base"
        remove_tree "$tmp"
    fi
    exec {lock}>&-
}

# The record's row of the target and its failing cases, from the build's
# log and the facts the root gave, in package-<name>.row and .failed.
write_row() {
    local log=$1 facts=$2 how=native tests='-' build='-' cases='-' result total passed seconds test_seconds
    local debian mesa renderer status
    debian=$(sed -n 's/^debian=//p' "$facts" 2>/dev/null)
    mesa=$(sed -n 's/^mesa=//p' "$facts" 2>/dev/null)
    renderer=$(sed -n 's/^renderer=//p' "$facts" 2>/dev/null)
    seconds=$(sed -n 's/^seconds=//p' "$facts" 2>/dev/null)
    status=$(sed -n 's/^status=//p' "$facts" 2>/dev/null)
    [ -z "$emulate" ] || how="qemu-user $(cat "$qemu_root/fetched")"
    # ctest's lines: " 12/147 Test  #12: name ....   Passed   1.23 sec",
    # and at the end "Total Test time (real) = 313.45 sec".
    total=$(grep -oE '^ *[0-9]+/[0-9]+ Test +#' "$log" | tail -n1 | sed -E 's|^ *[0-9]+/([0-9]+).*|\1|')
    passed=$(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec' "$log" || true)
    [ -z "$total" ] || cases="$passed/$total"
    test_seconds=$(sed -nE 's/^Total Test time \(real\) = *([0-9]+).*/\1/p' "$log" | tail -n1)
    if [ -n "$test_seconds" ]; then
        tests=$(took "$test_seconds")
    elif [ -n "$total" ]; then
        tests=stopped
    fi
    [ -z "$seconds" ] || build=$(took "$((seconds - ${test_seconds:-0}))")
    case "$status" in
    0) result=passed ;;
    '') result="FAILED (stopped, limit $(took "$limit"))" ;;
    *) result="FAILED (exit status $status)" ;;
    esac
    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s %s |\n' "$arch" \
        "$suite ${debian:-?}" "$how" "${mesa:--}" "${renderer:--}" "$build" "${tests:--}" \
        "$cases" "$result" "${commit:0:12}" "$(date -u '+%Y-%m-%d')" >"$work/package-$name.row"
    # " 96/147 Test  #96: name  # GetParam() = (a, b) ...***Failed   2.01 sec":
    # the name, and what ctest says after its last ***.
    grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: ' "$log" | grep -vE ' Passed +[0-9.]+ sec' |
        awk '{ line = $0; sub(/ +[0-9.]+ sec.*$/, "", line); sub(/^.*\*\*\*/, "", line)
               sub(/:$/, "", line); printf "%s%s (%s)", (NR > 1 ? ", " : ""), $4, line }
             END { if (NR) print "" }' >"$work/package-$name.failed" || true
}

# Builds the package on the target, in a root of its own.
run_target() {
    parse_target "$1"
    local root=$work/package-$name-root log=$work/package-$name.log run_lock start extra_env=()
    local setup_failure=''
    rm -f "$work/package-$name.row" "$work/package-$name.failed"
    trap 'stop_child; exit 130' TERM
    exec {run_lock}>"$work/package-$name.lock"
    flock -n "$run_lock" || fail "$name: another run uses $work; give it a ZERTHAVEL_FRESH_DIR of its own"
    if ! make_base; then
        setup_failure=${setup_failure:-mmdebstrap failed}
        printf '| %s | %s | - | - | - | - | - | - | set-up failed: %s | %s %s |\n' "$arch" "$suite" \
            "${setup_failure//|/\\|}" "${commit:0:12}" "$(date -u '+%Y-%m-%d')" >"$work/package-$name.row"
        return 1
    fi
    remove_tree "$root"
    mkdir -p "$root"
    tar -C "$root" --numeric-owner -xpf "$base"
    git clone --quiet --no-hardlinks --no-checkout . "$root/root/zerthavel"
    git -C "$root/root/zerthavel" checkout --quiet --detach "$commit"
    git -C "$root/root/zerthavel" remote remove origin
    [ -z "${build_env[$arch]:-}" ] || extra_env=("${build_env[$arch]}")
    note "$name: building the package (log: ${log#"$PWD"/})"
    start=$(date +%s)
    local status=0
    sandbox --root "$root" /root/zerthavel/ci/architectures.sh --inside "$per_build" \
        >"$log" 2>&1 </dev/null || status=$?
    write_row "$log" "$root/root/facts"
    note "$name: $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") in $(took $(($(date +%s) - start))): $(cut -d'|' -f9 "$work/package-$name.row") cases passed"
    share_debs "$root/var/cache/apt/archives" "$cache/debs-$name"
    if [ -n "${ZERTHAVEL_FRESH_KEEP:-}" ]; then
        note "$name: root kept in $root"
    else
        remove_tree "$root" || status=1
    fi
    return "$status"
}

pids=()
# shellcheck disable=SC2317 # called in the trap
stop_all() {
    note interrupted
    local pid
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    wait
    exit 130
}
trap stop_all INT TERM
started=$(date +%s)
# shellcheck source=scripts/lib/provenance.sh
header=$(source scripts/lib/provenance.sh && provenance)
note "${#targets[@]} architectures, up to $jobs at a time, $per_build cores each"
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    parse_target "$target"
    run_target "$target" 2>"$work/package-$name.out" &
    pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
    wait "${pids[i]}" || failed=1
    parse_target "${targets[i]}"
    cat "$work/package-$name.out" >&2
done
elapsed=$(took $(($(date +%s) - started)))

# The record: this run's rows, and those of the architectures it did not
# run as the record had them.
new_rows=$(mktemp) new_failed=$(mktemp)
trap 'rm -f "$new_rows" "$new_failed"' EXIT
ran=()
for target in "${targets[@]}"; do
    parse_target "$target"
    ran+=("$arch")
    cat "$work/package-$name.row" >>"$new_rows" 2>/dev/null ||
        echo "| $arch | $suite | - | - | - | - | - | - | set-up failed | ${commit:0:12} $(date -u '+%Y-%m-%d') |" >>"$new_rows"
    if [ -s "$work/package-$name.failed" ]; then
        echo "- $arch (${commit:0:12}): $(cat "$work/package-$name.failed")" >>"$new_failed"
    fi
done
kept() { # the lines of the old record, of section PATTERN, for architectures not run now
    [ -s "$record" ] || return 0
    local arch
    for arch in "${all_architectures[@]}"; do
        [[ " ${ran[*]} " != *" $arch "* ]] || continue
        grep -E "^$1 ${arch}[ (]" "$record" || true
    done
}
{
    echo "# The Debian package on every release architecture"
    echo
    echo "$header"
    echo
    echo "Written by \`scripts/test.sh --architectures\` (\`ci/architectures.sh\`); this run built"
    echo "${ran[*]} in $elapsed, up to $jobs at a time on $per_build cores each. Rows of"
    echo "architectures it did not build are kept from earlier runs, each naming its commit and date."
    echo "Each architecture's package is built with \`dpkg-buildpackage -us -uc -b\` in a fresh"
    echo "root (mmdebstrap, the suite below), its build-time tests being the test preset \`package\`;"
    echo "amd64 and i386 run natively, the others under trixie's qemu-user. Build is"
    echo "dpkg-buildpackage's whole time less the tests' (ctest's own total). Not part of CI, which"
    echo "has no room for it: run it before a release and after changes that the compiler, the byte"
    echo "order or the word size can break; all of it takes about 40 minutes on 6 cores, s390x the longest."
    for arch in "${all_architectures[@]}"; do
        [ -z "${build_env[$arch]:-}" ] || echo "On $arch, ${build_env_why[$arch]}."
    done
    echo "On armhf, llvmpipe runs with its JIT on: under qemu-user 7.2 it lit the cubes wrong, the host's"
    echo "/proc/cpuinfo having made LLVM give it no FPU (see HACKING, \"llvmpipe on armhf under qemu-user\")."
    echo "On s390x the trace cases skip, saying why: apitrace cannot read the traces it writes there (\"error:"
    echo "unknown event N\"; nor can bookworm's apitrace on amd64). Debian's static libsnappy, which apitrace"
    echo "links in, handles snappy's format as little-endian there; its shared one is right (see HACKING,"
    echo "\"apitrace on s390x\", and \`instruments/repro/snappy_byte_order.sh\`)."
    echo "ppc64el and s390x are built on forky: the mirror used lacks packages of trixie's point"
    echo "updates for them. armel has no forky."
    echo
    echo "| architecture | Debian | how | Mesa | renderer | build | tests | cases passed | dpkg-buildpackage | run |"
    echo "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"
    {
        cat "$new_rows"
        kept '\|'
    } | awk -F'|' -v order="${all_architectures[*]}" \
        'BEGIN { n = split(order, a, " "); for (i = 1; i <= n; i++) rank[a[i]] = i }
         { key = $2; gsub(/ /, "", key); print rank[key] "\t" $0 }' | sort -n -k1,1 | cut -f2-
    echo
    echo "## Cases that failed"
    echo
    if [ -s "$new_failed" ] || [ -n "$(kept -)" ]; then
        cat "$new_failed"
        kept -
    else
        echo "None."
    fi
} >"$record.part"
mv "$record.part" "$record"
echo
sed -n '/^| architecture/,/^$/p' "$record"
note "record: $record"
exit "$failed"
}
