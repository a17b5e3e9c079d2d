#!/usr/bin/env bash
# Tries the quick start on fresh Debian machines:
#   ci/test-fresh.sh [--parallel] [SUITE[:ARCH]...]
#
# SUITE is bookworm (Debian 12), trixie (13), forky (testing) or sid
# (unstable); ARCH is this machine's architecture (the default) or arm64,
# which runs emulated through qemu-user. Default: bookworm trixie. For each it
# unpacks a clean minimal Debian with git and ca-certificates (made with
# mmdebstrap) into a chroot, clones this repository's committed HEAD into
# /root/zerthavel there (uncommitted changes in the working tree are not part
# of the clone: commit them first), and runs the README's two commands from
# the clone's top, one after the other, as a newcomer would: scripts/run.sh,
# then scripts/test.sh, each as root with a clean environment (no DISPLAY, no
# CI). It prints one line per suite and command, passed or failed with the
# time taken, and the tail of the log of every failure; then the table of the
# platforms tried. Exit status 0 only if every command passed. With
# --parallel (-j) the suites run at the same time and their lines come at the
# end.
#
# Then, on Debian 12 and 13 (not emulated), the tests again on zink on
# lavapipe, and the frames of the three GL stacks compared
# (ci/fresh/in-chroot.sh stacks); on Debian 12, the page's cases in
# WebKitGTK and Firefox ESR too (ci/fresh/in-chroot.sh engines); on Debian
# 13, its Debian package built
# and checked by its own lintian (ci/fresh/in-chroot.sh package), kept in
# <name>-package/ for the checks that install it (ci/debian-checks.sh).
#
# Emulated, scripts/test.sh runs the tests that fit there: the test preset
# `emulated` of CMakePresets.json (ZERTHAVEL_TEST_PRESET=emulated; the
# end-to-end tests on the bare server and openbox). forky's and sid's apt runs with
# Acquire::Check-Valid-Until=false, so that an archive copy which has stopped
# updating still serves them.
#
# Needs root; installs mmdebstrap and bubblewrap with apt-get if they are
# missing; arm64 needs Linux 6.7 or later (a binfmt_misc of the chroot's
# own user namespace: the machine's own is never touched) and trixie's
# qemu-user, which it fetches into the cache (ci/fresh/common.sh).
# Each command runs in the chroot under ci/fresh/sandbox.sh: its own
# mount and PID namespaces, a fresh minimal /dev and its own /proc, nothing
# of the host's /dev, /proc or /sys bound in, and every process left in it
# ends with the command. The chroots share this machine's network, and with
# it the X display numbers of its servers.
#
# Outputs, in the work tree: <name>-run.log, <name>-test.log, the desktop
# table of the tests there, <name>-desktops.md, the Windows program's and
# the page's tables where they were built (amd64), <name>-windows.md and
# <name>-web.md, the GL stacks' table where they ran, <name>-gl-stacks.md,
# what the tests left there, kept before the chroot goes, in
# <name>-evidence/ (junit.xml, junit-engines.xml, test-artifacts/, ctest-logs/, the screenshot
# and the two logs), the page where it was built, in <name>-page/ (index.html,
# index.js, index.wasm, zerthavel.png: for ci/lighthouse.sh), and
# platforms.md, the table of this run's platforms (<name> is the suite, with
# -ARCH when emulated). A failing command prints
# its failing cases with their first failure lines.
#
# Environment:
#   ZERTHAVEL_FRESH_DIR     work tree: chroots, logs, tables (default build/fresh)
#   ZERTHAVEL_FRESH_CACHE   mmdebstrap bases (<name>-minbase.tar, rebuilt after
#                           a week) and downloaded .debs (default
#                           ${XDG_CACHE_HOME:-~/.cache}/zerthavel-fresh, outside
#                           the clone, so that a fresh clone reuses them)
#   ZERTHAVEL_FRESH_MIRROR  Debian mirror (default: the one apt uses here)
#   ZERTHAVEL_FRESH_KEEP=1  keep each chroot afterwards, to look into it
#                           (ci/fresh/sandbox.sh runs commands there)
#   ZERTHAVEL_FRESH_LIMIT   give-up limit per command in seconds (default 3600)
# Runs at the same time need different work trees; they may share a cache.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() { sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; }
# Its messages go to stderr; its mistakes of use end it with status 2.
script_name=test-fresh fail_status=2
# shellcheck source=scripts/lib/messages.sh
source scripts/lib/messages.sh
parallel=
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help)
        usage
        exit 0
        ;;
    -j | --parallel) parallel=1 ;;
    -*)
        usage >&2
        exit 2
        ;;
    *) break ;;
    esac
    shift
done
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bookworm trixie)

host_arch=$(dpkg --print-architecture 2>/dev/null || echo amd64)
suites=(bookworm trixie forky sid)
declare -A release=([bookworm]="Debian 12" [trixie]="Debian 13" [forky]="Debian testing" [sid]="Debian unstable")
emulated_preset=emulated
# The emulated machine's processor: a Neoverse N1, the core of the commonest
# arm64 servers (and an A76 like a Raspberry Pi 5's), not qemu's default
# "max", which has every optional feature: glibc then picks its SVE string
# functions, whose emulation is slow, and few users' machines have SVE.
emulated_cpu=neoverse-n1
# The steps after the README's two commands, on the machines that run them
# natively: the GL stacks on Debian 12 and 13, the page in the other two
# browser engines on 12, the package on 13 (Debian 12's is the CI
# machine's own).
declare -A further_steps=([bookworm]="stacks engines" [trixie]="stacks package")

# SUITE[:ARCH] -> suite, arch, name (of its files), emulate (the arch, or empty)
parse_target() {
    suite=${1%%:*} arch=$host_arch
    case "$1" in *:*) arch=${1#*:} ;; esac
    [ -n "${release[$suite]:-}" ] ||
        fail "unknown suite '$suite' in '$1' (known: ${suites[*]})"
    name=$suite emulate=
    if [ "$arch" != "$host_arch" ]; then
        case "$arch" in
        arm64) name=$suite-$arch emulate=$arch ;;
        *) fail "unknown architecture '$arch' in '$1' (known: $host_arch, arm64)" ;;
        esac
    fi
}
emulating=
for target in "${targets[@]}"; do
    parse_target "$target"
    [ -z "$emulate" ] || emulating=1
done

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then
        exec sudo --preserve-env=ZERTHAVEL_FRESH_DIR,ZERTHAVEL_FRESH_CACHE,ZERTHAVEL_FRESH_MIRROR,ZERTHAVEL_FRESH_KEEP,ZERTHAVEL_FRESH_LIMIT,XDG_CACHE_HOME \
            "$0" ${parallel:+--parallel} "${targets[@]}"
    fi
    fail "needs root (mmdebstrap, namespaces, chroot)"
fi

sane_path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH="$PATH:$sane_path"

# shellcheck source=ci/fresh/common.sh
source ci/fresh/common.sh
limit=${ZERTHAVEL_FRESH_LIMIT:-3600}
[ -z "$emulating" ] || check_user_binfmt
install_root_tools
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
# timeout runs in a process group of its own, out of reach of the terminal's
# signals: pass them on (it passes them to the sandbox, which kills its
# namespace), and to the suites running in the background, which ignore the
# terminal's.
# shellcheck disable=SC2317 # called in traps
stop_child() {
    # Stopped, it ends with a status of its own: under set -e a failing
    # wait would end the trap before the rest is stopped.
    if [ -n "$child" ] && kill -TERM "$child"; then wait "$child" || true; fi
}
suite_pids=()
# shellcheck disable=SC2154 # pid is the loop's
trap 'note interrupted; stop_child; for pid in "${suite_pids[@]}"; do kill -TERM "$pid"; done; wait; exit 130' INT TERM

# Makes (or reuses) the cached mmdebstrap base of the target, with git and
# ca-certificates; sets base to its path.
minbase() {
    local tmp="$work/$name-mmdebstrap" options=("--include=git,ca-certificates")
    base="$cache/$name-minbase.tar"
    [ -z "$allow_expired" ] || options+=(--aptopt='Acquire::Check-Valid-Until "false"')
    # No sysfs there: in the emulation's user namespace mmdebstrap could
    # only bind the host's.
    [ -z "$emulate" ] || options+=(--arch="$arch" --skip=check/qemu --skip=chroot/mount/sys)
    remove_tree "$tmp"
    if ! fresh_base "$base" "$suite" "$cache/debs-$name" "$tmp" "$work/$name-mmdebstrap.log" \
        "${options[@]}"; then
        remove_tree "$tmp" || true
        note "$name: mmdebstrap failed"
        exit 1
    fi
    remove_tree "$tmp"
}

commit=$(git rev-parse HEAD)
note "testing commit $commit ($(git log -1 --format=%s "$commit"))"
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    note "uncommitted changes in the working tree are not tested"
fi

took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The steps of trying the quick start on a target, in the order try_target
# takes them. They share its locals: root, failed, cells.

# Takes the target's lock in the work tree; fails if another run holds it.
lock_target() {
    exec {run_lock}>"$work/$name.lock"
    if ! flock -n "$run_lock"; then
        echo "$name: another run uses $work; give it a ZERTHAVEL_FRESH_DIR of its own"
        return 1
    fi
}

# Unpacks the target's base into a fresh chroot with the .debs already
# fetched, and clones the commit under test into /root/zerthavel there.
make_chroot() {
    allow_expired=
    case "$suite" in forky | sid)
        allow_expired=1
        note "$name: apt there runs with Acquire::Check-Valid-Until=false (this mirror's copy of $suite may have stopped updating)"
        ;;
    esac
    minbase
    remove_tree "$root"
    mkdir -p "$root" "$cache/debs-$name"
    tar -C "$root" --numeric-owner -xpf "$base"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    share_debs "$cache/debs-$name" "$root/var/cache/apt/archives"
    git clone --quiet --no-hardlinks --no-checkout . "$root/root/zerthavel"
    git -C "$root/root/zerthavel" checkout --quiet --detach "$commit"
    git -C "$root/root/zerthavel" remote remove origin
}

# Sets how (native or emulated), groups (which tests run) and extra_env
# (what the commands get to choose them).
choose_tests() {
    how=native groups="every test"
    extra_env=()
    if [ -n "$emulate" ]; then
        how="emulated (qemu-user $("$qemu_root/usr/bin/qemu-aarch64" --version | awk '{ print $3; exit }'), $emulated_cpu)"
        groups="test preset $emulated_preset"
        extra_env=(ZERTHAVEL_TEST_PRESET="$emulated_preset" QEMU_CPU="$emulated_cpu")
        note "$name: emulated; scripts/test.sh runs the tests of the test preset $emulated_preset"
    fi
}

# Runs the README's command scripts/STEP.sh (run, test), or a further step
# of ci/fresh/in-chroot.sh, in the chroot; prints its line
# (and the tail of its log if it failed), adds its cell to cells, and sets
# failed if it failed.
run_step() {
    local step=$1 log="$work/$name-$1.log" start result took
    start=$(date +%s)
    if sandbox --root "$root" /root/zerthavel/ci/fresh/in-chroot.sh "$step" \
        >"$log" 2>&1 </dev/null; then
        result=passed
    else
        result="FAILED (exit status $?)"
        failed=1
    fi
    took=$(took $(($(date +%s) - start)))
    local shown="scripts/$step.sh"
    case "$step" in run | test) ;; *) shown="ci/fresh/in-chroot.sh $step" ;; esac
    printf '%-15s %s  %s  in %s\n' "$name" "$shown" "$result" "$took"
    if [ ${#cells[@]} -lt 2 ]; then
        cells+=("${result%% (*} in $took")
    else
        further+=("$step: ${result%% (*} in $took")
    fi
    if [ "$result" = passed ]; then
        return
    fi
    # The cases that failed, each with its first failure lines, where the
    # tests ran (the page's cases in the other engines: their own record);
    # otherwise those that ctest named anywhere in the log (a step may run
    # several selections, and the last may pass), and the end of the log.
    local junit=$root/root/zerthavel/build/junit.xml
    [ "$step" != engines ] || junit=$root/root/zerthavel/build/junit-engines.xml
    if { [ "$step" = test ] || [ "$step" = engines ]; } && [ -s "$junit" ] &&
        [ -n "$(ci/fresh/junit-failures.py "$junit")" ]; then
        echo "---- the failing cases (all of it: ${evidence#"$PWD"/}/):"
        # Their evidence as this machine keeps it, once the chroot is gone.
        ci/fresh/junit-failures.py "$junit" |
            sed "s|/root/zerthavel/build/test-artifacts/|${evidence#"$PWD"/}/test-artifacts/|; s/^/    /"
    else
        if grep -q '^The following tests FAILED:' "$log"; then
            echo "---- the failing cases, as ctest named them in ${log#"$PWD"/}:"
            awk '/^The following tests FAILED:/ { on = 1; next }
                 on && /^\t/ { print; next }
                 { on = 0 }' "$log" | sed 's/^\t*/    /'
        fi
        # What each printed on failing: the step's log holds it whole (a
        # GoogleTest case's messages, where its evidence is kept), and the
        # end of the log would show only the last of it.
        if grep -qE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)' "$log"; then
            echo "---- what they printed, as ctest showed it in ${log#"$PWD"/}:"
            failed_output "$log" |
                sed "s|/root/zerthavel/build/test-artifacts/|${evidence#"$PWD"/}/test-artifacts/|; s/^/    /"
        fi
        echo "---- last lines of ${log#"$PWD"/}:"
        tail -n 40 "$log" | sed 's/^/    /'
    fi
    echo "----"
}

# The output that ctest (--output-on-failure) printed under each failing
# test's result line, up to the next test's lines: at most 200 lines a test.
failed_output() {
    awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout|Exception)/ { on = 1; n = 0; print; next }
         /^ *[0-9]+\/[0-9]+ Test +#|^ *Start +[0-9]+:|^[0-9]+% tests passed/ { on = 0 }
         on && ++n <= 200 { print }' "$1"
}

# What the tests left in the chroot, kept before it goes: the JUnit record
# (every case's whole output), the failing cases' artifacts (screens, window
# properties, desktop logs), ctest's own log, and the two commands' logs.
keep_evidence() {
    local clone=$root/root/zerthavel
    rm -rf "$evidence"
    mkdir -p "$evidence"
    [ ! -e "$clone/build/junit.xml" ] || cp "$clone/build/junit.xml" "$evidence/"
    [ ! -e "$clone/build/junit-engines.xml" ] || cp "$clone/build/junit-engines.xml" "$evidence/"
    [ ! -d "$clone/build/test-artifacts" ] || cp -r "$clone/build/test-artifacts" "$evidence/"
    [ ! -d "$clone/build/Testing/Temporary" ] ||
        cp -r "$clone/build/Testing/Temporary" "$evidence/ctest-logs"
    [ ! -e "$clone/build/zerthavel-screenshot.png" ] || cp "$clone/build/zerthavel-screenshot.png" "$evidence/"
    cp "$work/$name-run.log" "$work/$name-test.log" "$evidence/" 2>/dev/null || true
    # The page built there (scripts/test.sh's build/web), for Lighthouse to
    # measure on this machine once the fresh machines have ended: npm, which
    # brings Lighthouse, cannot reach its registry from a chroot.
    rm -rf "$work/$name-page"
    if [ -s "$clone/build/web/index.html" ]; then
        mkdir -p "$work/$name-page"
        local file
        for file in index.html index.js index.wasm zerthavel.png; do
            [ ! -e "$clone/build/web/$file" ] || cp "$clone/build/web/$file" "$work/$name-page/"
        done
    fi
    # The package built there, for the checks that install it.
    rm -rf "$work/$name-package"
    if compgen -G "$clone/build/package/zerthavel_*.deb" >/dev/null; then
        mkdir -p "$work/$name-package"
        cp "$clone"/build/package/zerthavel_* "$work/$name-package/"
        cp "$clone/build/package/debian-checks.txt" "$work/$name-package/" 2>/dev/null || true
    fi
}

# What the desktop tests, the Windows program's and the page's tests found
# there, as the tables of the run's records (docs/results/), for the record of this suite:
# <name>-desktops.md, <name>-windows.md and <name>-web.md, printed from the
# tests' record in the chroot.
save_tables() {
    local table
    for table in desktops windows web gl-stacks; do
        if sandbox --root "$root" /root/zerthavel/ci/fresh/in-chroot.sh "$table" \
            >"$work/$name-$table.md" 2>/dev/null </dev/null; then
            note "$name: $table table in ${work#"$PWD"/}/$name-$table.md"
        else
            rm -f "$work/$name-$table.md"
        fi
    done
}

# The target's row of the platform table, in <name>.platform.
write_platform_row() {
    local more
    more=$(printf '%s; ' "${further[@]}")
    more=${more%; }
    printf '| %s (%s, %s) | %s | %s | %s | %s | %s | %s |\n' "${release[$suite]}" "$suite" \
        "$(cat "$root/etc/debian_version")" "$arch" "$how" "${groups//|/\\|}" \
        "${cells[0]}" "${cells[1]}" "${more:--}" >"$work/$name.platform"
}

# Keeps the .debs fetched there for the next run, and removes the chroot
# unless asked to keep it; sets failed if it cannot be removed.
release_chroot() {
    share_debs "$root/var/cache/apt/archives" "$cache/debs-$name"
    if [ -n "${ZERTHAVEL_FRESH_KEEP:-}" ]; then
        note "$name: chroot kept in $root"
    elif ! remove_tree "$root"; then
        failed=1
    fi
}

# Tries the quick start on the target; sets ready once the chroot is set up,
# writes its row of the platform table, and fails if any command failed.
try_target() {
    local root="$work/$name-root" evidence="$work/$name-evidence" failed=0 run_lock how groups step
    local cells=() further=()
    lock_target || return 1
    make_chroot
    ready=1
    choose_tests
    for step in run test; do
        run_step "$step"
    done
    if [ -z "$emulate" ]; then
        for step in ${further_steps[$suite]:-}; do
            run_step "$step"
        done
    fi
    save_tables
    keep_evidence
    write_platform_row
    release_chroot
    exec {run_lock}>&-
    return "$failed"
}

# Each target runs in a subshell of its own, in the background so that a
# failing step of its set-up ends that target alone (and so that errexit
# holds there), one after the other or, with --parallel, all at once, each
# printing into a file of its own, shown in order.
run_target() {
    parse_target "$1"
    ready=
    rm -f "$work/$name.platform"
    trap 'stop_child; exit 130' TERM
    trap '[ -n "$ready" ] || echo "$name  set-up FAILED (see the messages above)"' EXIT
    try_target
}
failed=0
for target in "${targets[@]}"; do
    if [ -z "$parallel" ]; then
        run_target "$target" &
        suite_pids=($!)
        wait "${suite_pids[0]}" || failed=1
    else
        parse_target "$target"
        run_target "$target" >"$work/$name.out" 2>&1 &
        suite_pids+=($!)
    fi
done
if [ -n "$parallel" ]; then
    for i in "${!targets[@]}"; do
        wait "${suite_pids[i]}" || failed=1
        parse_target "${targets[i]}"
        cat "$work/$name.out"
    done
fi

# The platforms tried, as the table of the run's record (docs/results/ci.md).
{
    echo "Tried: $(date -u '+%Y-%m-%d %H:%M') UTC, commit ${commit:0:12}, on $(uname -m) Linux $(uname -r | cut -d- -f1), $(nproc) cores."
    echo
    echo "| suite | architecture | how | test groups | scripts/run.sh | scripts/test.sh | further steps (ci/fresh/in-chroot.sh) |"
    echo "| --- | --- | --- | --- | --- | --- | --- |"
    for target in "${targets[@]}"; do
        parse_target "$target"
        cat "$work/$name.platform" 2>/dev/null ||
            echo "| ${release[$suite]} ($suite) | $arch | | | set-up failed | | |"
    done
} >"$work/platforms.md"
echo
cat "$work/platforms.md"
exit "$failed"
