#!/usr/bin/env bash
# CI's pipeline: everything CI vouches for, run by `scripts/test.sh --all`
# (and so by .ci/run): the README's two commands on fresh Debian 12, 13 and
# testing machines, and on Debian 12 for arm64 under emulation
# (ci/test-fresh.sh); warnings as errors with GCC and Clang, clang-format,
# clang-tidy, cppcheck, flake8 and shellcheck (ci/lint.sh), the sanitizer
# build, the soak tests, and the Debian package, installed, and built twice
# to the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)

# The whole run's time, for CI's budget, and each step's, to see where it
# goes (test-fresh.sh prints each fresh machine's). They are also kept as
# the run's record, build/ci-run.md: the commit, the date, the machine, each
# step with its time and result, and the fresh machines' table. A run that
# got as far as the fresh machines' end also keeps its records in
# docs/results/ (docs/results/README.md says which is which): ci.md, that
# record, and desktops.md, windows.md and web.md, the tables each fresh
# machine printed from its tests, one section per machine, web.md ending
# with Lighthouse's scores of the page the fresh Debian 12 machine built,
# measured here once the fresh machines have ended.
# shellcheck source=scripts/lib/provenance.sh
source scripts/lib/provenance.sh
about=$(provenance)
fresh='' fresh_ended='' i386=''
fresh_targets=(bookworm trixie forky bookworm:arm64)
fresh_dir=${ZERTHAVEL_FRESH_DIR:-build/fresh}
mkdir -p build
record=build/ci-run.md
steps_record=build/ci-run-steps.md
records=docs/results
: >"$steps_record"
took() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }
# The heading of fresh machine NAME's section (NAME as test-fresh.sh names
# its files: the suite, with -ARCH when emulated).
# shellcheck disable=SC2317 # called from finish, run by the EXIT trap
machine_heading() {
    local suite=${1%%-*} arch=''
    [ "$suite" = "$1" ] || arch=", ${1#*-}, emulated"
    case "$suite" in
    bookworm) echo "Debian 12 (bookworm$arch)" ;;
    trixie) echo "Debian 13 (trixie$arch)" ;;
    forky) echo "Debian testing (forky$arch)" ;;
    sid) echo "Debian unstable (sid$arch)" ;;
    *) echo "$1" ;;
    esac
}
# Prints the record of TABLE (desktops, windows, web) over the fresh
# machines that printed one, or nothing if none did: a section per machine
# with its table, then the notes under the tables ("- LABEL: note") once
# each, those that not every machine printed followed by the machines that did.
# shellcheck disable=SC2317 # called from finish, run by the EXIT trap
machines_table() {
    local table=$1 target file files=() names=''
    for target in "${fresh_targets[@]}"; do
        file=$fresh_dir/${target/:/-}-$table.md
        [ -s "$file" ] || continue
        files+=("$file")
        names+="${names:+|}$(machine_heading "${target/:/-}")"
    done
    [ ${#files[@]} -gt 0 ] || return 0
    echo "$about"
    echo
    echo "Printed by \`ci/results_table.py $table\` on each fresh machine"
    echo "(\`ci/test-fresh.sh\`) from the record of its tests."
    awk -v names="$names" '
        function flush(    i) {
            while (n > 0 && lines[n] == "") n--
            for (i = 1; i <= n; i++) print lines[i]
            n = 0
        }
        BEGIN { machines = split(names, name, "|") }
        FNR == 1 { flush(); print ""; print "## " name[++file]; print "" }
        /^- / {
            if (!($0 in times)) order[++count] = $0
            where[$0] = where[$0] (times[$0]++ ? ", " : "") name[file]
            next
        }
        { lines[++n] = $0 }
        END {
            flush()
            if (count == 0) exit
            print ""; print "## Notes"; print ""
            for (i = 1; i <= count; i++)
                print order[i] (times[order[i]] < machines ? " (" where[order[i]] ")" : "")
        }' "${files[@]}"
}
# shellcheck disable=SC2317 # run by the EXIT trap
finish() {
    local status=$?
    if [ -n "$i386" ] && kill -TERM "$i386" 2>/dev/null; then
        wait "$i386" 2>/dev/null || true
    fi
    if [ -n "$fresh" ]; then
        # Stopped, they end with a status of their own, which is not the
        # run's: under set -e a failing wait would end the trap with it.
        if kill -TERM "$fresh" 2>/dev/null; then
            wait "$fresh" 2>/dev/null || true
        fi
        echo "pipeline: stopped the fresh machines; what they printed:"
        cat "$fresh_log"
    fi
    echo "pipeline: $(took "$SECONDS") in all"
    {
        echo "# A run of scripts/test.sh --all"
        echo
        echo "$about"
        echo "Result: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (exit status $status)") in $(took "$SECONDS")."
        echo
        echo "| step | took | result |"
        echo "| --- | --- | --- |"
        cat "$steps_record"
        if [ -n "$fresh_ended" ] && [ -s "$fresh_dir/platforms.md" ]; then
            echo
            echo "## The fresh machines"
            echo
            cat "$fresh_dir/platforms.md"
        fi
    } >"$record"
    echo "pipeline: the run's record is in $record"
    if [ -n "$fresh_ended" ] && [ -s "$fresh_dir/platforms.md" ]; then
        mkdir -p "$records"
        cp "$record" "$records/ci.md"
        local table heading tables
        for table in desktops windows web; do
            case "$table" in
            desktops) heading="The desktops" ;;
            windows) heading="The Windows program under Wine" ;;
            web) heading="The web page in its browser engines" ;;
            esac
            tables=$(machines_table "$table")
            if [ -n "$tables" ]; then
                { echo "# $heading, on the fresh machines of a run of scripts/test.sh --all"
                  echo
                  echo "$tables"
                  # The page's audit joins its cases' record, under a
                  # heading of its own in place of its record's title.
                  if [ "$table" = web ] && [ -s build/lighthouse.md ]; then
                      echo
                      echo "## Lighthouse's audit, on the CI machine"
                      tail -n +2 build/lighthouse.md
                  fi; } >"$records/$table.md"
            else
                rm -f "$records/$table.md"
            fi
        done
        # The GL stacks, as each machine that ran them printed their table,
        # and Debian's checks of the package, as they recorded them.
        {
            echo "# The GL stacks, on the machines of a run of scripts/test.sh --all"
            echo
            echo "$about"
            echo
            echo "Printed by \`scripts/gl-stacks.sh --table\` on each machine from the"
            echo "records of \`scripts/gl-stacks.sh STACK\` (the test preset \`package\` and the"
            echo "openbox cases, after a renderer check) and of the frame comparison of"
            echo "tests/stacks, which renders every stack installed in one ctest run."
            echo "llvmpipe, the default stack, is the one every other test of the run ran on"
            echo "(the Clang build's here, \`scripts/test.sh\` on each fresh machine), so"
            echo "gl-stacks.sh runs its selection on the other two."
            echo
            echo "## The CI machine (Debian 12), the Clang build"
            echo
            scripts/gl-stacks.sh --table build/ci-clang || echo "(no stack ran here)"
            local target
            for target in "${fresh_targets[@]}"; do
                [ -s "$fresh_dir/${target/:/-}-gl-stacks.md" ] || continue
                echo
                echo "## $(machine_heading "${target/:/-}"), fresh machine"
                echo
                cat "$fresh_dir/${target/:/-}-gl-stacks.md"
            done
        } >"$records/gl-stacks.md"
        {
            echo "# Debian's checks of the package, in a run of scripts/test.sh --all"
            echo
            echo "$about"
            echo
            echo "Recorded by \`ci/debian-checks.sh\`: the Debian 12 package built on the CI"
            echo "machine (\`scripts/package.sh --install\`), the Debian 13 package on the fresh"
            echo "Debian 13 machine, whose lintian checked it there; autopkgtest and piuparts"
            echo "ran on the CI machine in roots of their own of each release."
            echo
            ci/debian-checks.sh --table build/debian-checks-bookworm.txt build/debian-checks-trixie.txt 2>/dev/null
        } >"$records/debian-checks.md"
        echo "pipeline: its records are in $records/"
    fi
    exit "$status"
}
trap finish EXIT
step() {
    local start=$SECONDS status=0
    "$@" || status=$?
    echo "pipeline: $* took $(took $((SECONDS - start)))"
    echo "| \`$*\` | $(took $((SECONDS - start))) | $([ "$status" -eq 0 ] && echo passed || echo "FAILED ($status)") |" >>"$steps_record"
    return "$status"
}
# What this machine's steps and the fresh machines' making need, first: no
# apt of this machine's runs beside the fresh machines then. The GL stacks
# need glxinfo and lavapipe (zink's Vulkan driver), Debian's checks of the
# package their tools, Lighthouse (ci/lighthouse.sh) Debian's Chromium.
step scripts/install-deps.sh clang clang-tidy clang-format cppcheck valgrind shellcheck flake8 \
    mypy eslint reprotest faketime disorderfs dpkg-dev debhelper locales diffoscope-minimal \
    mmdebstrap bubblewrap debian-archive-keyring \
    mesa-utils mesa-vulkan-drivers autopkgtest piuparts uidmap chromium
# Every test, with GCC, on fresh Debian 12, 13 and testing machines (the
# Windows program and the page built and tested there), and the groups that
# fit under emulation on Debian 12 for arm64: a clean clone of the commit
# under test, set up by the README's own commands. They run in the
# background, and this machine's own steps beside them: the fresh machines
# spend long stretches in one-threaded dpkg, mostly emulated, and these fill
# the cores meanwhile. What they print comes at the end.
fresh_log=build/test-fresh.log
start_fresh=$SECONDS
# What an earlier run left there is not this run's to record.
for target in "${fresh_targets[@]}"; do
    rm -f "$fresh_dir/${target/:/-}"-{desktops,windows,web}.md
done
rm -f "$fresh_dir/platforms.md"
for target in "${fresh_targets[@]}"; do
    rm -f "$fresh_dir/${target/:/-}.platform" "$fresh_dir/${target/:/-}-gl-stacks.md"
done
rm -rf "$fresh_dir/trixie-package"
for target in "${fresh_targets[@]}"; do
    rm -rf "$fresh_dir/${target/:/-}-page"
done
rm -f build/lighthouse.md build/lighthouse-{mobile,desktop}.json
rm -f build/debian-checks-trixie.txt
ci/test-fresh.sh --parallel "${fresh_targets[@]}" >"$fresh_log" 2>&1 &
fresh=$!
# The Debian package built and tested on i386 too, natively, in a fresh root
# (ci/architectures.sh, whose record keeps the other architectures' rows):
# the one 32-bit release architecture that runs here without emulation.
i386_log=build/architectures-i386.log
start_i386=$SECONDS
ci/architectures.sh --jobs 1 --cores 2 i386 >"$i386_log" 2>&1 &
i386=$!
# The GCC build proves its warnings, and holds the soak tests; the Clang
# build proves its own and runs the tests again with the program it built.
# The Windows program and the page are not built here: they are no
# compiler's of this machine, and the fresh Debian 12 machine proved the
# same ones.
step cmake --preset ci
step cmake --build --preset ci
step cmake --preset ci-clang
step cmake --build --preset ci-clang
step ctest --preset ci-clang --parallel "$jobs"
# The Clang build's tests again on softpipe (zink's run is on the fresh
# Debian 12 and 13 machines): the package selection and the openbox cases.
step scripts/gl-stacks.sh softpipe build/ci-clang "$jobs"
step ci/lint.sh build/ci
step scripts/package.sh --install
# Debian's checks of the package just built for Debian 12 (the one for 13
# is built on the fresh Debian 13 machine, and checked when it is done).
rm -f build/debian-checks-bookworm.txt
step ci/debian-checks.sh lintian build/package/zerthavel_*_"$(dpkg --print-architecture)".changes build/debian-checks-bookworm.txt
step ci/debian-checks.sh install bookworm build/package build/debian-checks-bookworm.txt
step ci/check-reproducible.sh
step ci/sanitize.sh
step ctest --preset ci-soak --parallel "$jobs"
status=0
i386_status=0
wait "$i386" || i386_status=$?
i386=''
echo "pipeline: ci/architectures.sh i386 had ended $(took $((SECONDS - start_i386))) after it started (in the background; its own time is in its log), exit status $i386_status"
echo "| \`ci/architectures.sh --jobs 1 --cores 2 i386\`, in the background from the start, ended by (its own time: its log) | $(took $((SECONDS - start_i386))) | $([ "$i386_status" -eq 0 ] && echo passed || echo "FAILED ($i386_status)") |" >>"$steps_record"
cat "$i386_log"
# The Debian 13 package's checks and the page's audit each need one fresh
# machine's results alone: each starts once that machine is done (its
# platform row, the last thing it writes, after its page and package are
# kept), while the emulated machine goes on. The audit's performance score,
# recorded only, follows the machine's load.
machine_done() {
    while [ ! -e "$fresh_dir/$1.platform" ] && kill -0 "$fresh" 2>/dev/null; do
        sleep 2
    done
}
# The package the fresh Debian 13 machine built, installed by Debian's checks
# on roots of Debian 13.
machine_done trixie
if [ -d "$fresh_dir/trixie-package" ]; then
    cp "$fresh_dir/trixie-package/debian-checks.txt" build/debian-checks-trixie.txt 2>/dev/null ||
        : >build/debian-checks-trixie.txt
    step ci/debian-checks.sh install trixie "$fresh_dir/trixie-package" build/debian-checks-trixie.txt ||
        status=1
else
    echo "pipeline: the fresh Debian 13 machine left no package to check"
    status=1
fi
# The page the fresh Debian 12 machine built, under Lighthouse. Lighthouse
# comes from npm, which reaches its registry from this machine but not from
# the fresh machines' chroots.
machine_done bookworm
if [ -s "$fresh_dir/bookworm-page/index.html" ]; then
    step ci/lighthouse.sh --record-only performance "$fresh_dir/bookworm-page" build/lighthouse.md ||
        status=1
else
    echo "pipeline: the fresh Debian 12 machine left no page to measure"
    status=1
fi
fresh_status=0
wait "$fresh" || fresh_status=$?
fresh='' fresh_ended=1
echo "pipeline: ci/test-fresh.sh --parallel ${fresh_targets[*]} took" \
    "$(took $((SECONDS - start_fresh))), exit status $fresh_status"
echo "| \`ci/test-fresh.sh --parallel ${fresh_targets[*]}\`, in the background from the start | $(took $((SECONDS - start_fresh))) | $([ "$fresh_status" -eq 0 ] && echo passed || echo "FAILED ($fresh_status)") |" >>"$steps_record"
[ "$fresh_status" -eq 0 ] || status=1
[ "$i386_status" -eq 0 ] || status=1
cat "$fresh_log"
exit "$status"
