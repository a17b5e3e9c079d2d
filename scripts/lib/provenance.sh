# shellcheck shell=bash
# Where a record of a run comes from:  source scripts/lib/provenance.sh
# provenance prints two lines for the top of a record, from the repository's
# top: the commit (with "plus uncommitted changes" when the working tree
# differs from it) and the time the run started, in UTC; then the machine:
# architecture, kernel, the cores usable (of all the machine's, when fewer),
# the processor's model and memory.
provenance() {
    local changes='' model memory_kb cores
    [ -z "$(git status --porcelain 2>/dev/null)" ] || changes=" plus uncommitted changes"
    model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)
    memory_kb=$(sed -n 's/^MemTotal: *\([0-9]*\) kB/\1/p' /proc/meminfo)
    echo "Commit $(git rev-parse --short=12 HEAD) ($(git log -1 --format=%s))$changes;" \
        "run started $(date -u '+%Y-%m-%d %H:%M') UTC."
    cores=$(nproc)
    [ "$cores" = "$(nproc --all)" ] || cores="$cores of $(nproc --all)"
    echo "Machine: $(uname -m) Linux $(uname -r | cut -d- -f1), $cores cores usable" \
        "(${model:-processor model unknown}), $((${memory_kb:-0} / 1048576)) GiB."
}
