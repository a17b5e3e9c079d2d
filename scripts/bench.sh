#!/usr/bin/env bash
# Installs what is missing, builds optimised in a tree of its own, and runs
# the benchmark:
#   scripts/bench.sh [--quick]
#   scripts/bench.sh --web [--rounds N] [--seconds S]
# Prints a table and writes it and a plot to build/benchmark/results/; then
# keeps the run's record, docs/results/benchmark.md, with the plot beside it
# (docs/results/benchmark-frame-cost.png): the commit and machine it comes
# from, then the tables as printed. A run that fails writes no record.
# --web builds the page too (scripts/build-web.sh) and measures it against
# the Linux program (bench/web_fps.py), keeping its record in
# docs/results/web-benchmark.md the same way.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/provenance.sh
source scripts/lib/provenance.sh

web=''
if [ "${1:-}" = --web ]; then
    web=1
    shift
fi
scripts/install-deps.sh python3 mesa-utils xdotool gnuplot-nox valgrind
cmake -S . -B build/benchmark -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    >/dev/null
cmake --build build/benchmark --target zerthavel swap_counter frame_capture clear_swap \
    cheapest_same_picture >/dev/null
records=docs/results

if [ -n "$web" ]; then
    page=$(scripts/build-web.sh | sed -n 1p)
    about=$(provenance)
    # Debian's Python: python3-selenium is its package.
    table=$(/usr/bin/python3 -m bench.web_fps build/benchmark "$page" "$@")
    echo "$table"
    mkdir -p "$records"
    {
        echo "# The page against the program"
        echo
        echo "Written by \`scripts/bench.sh --web${*:+ $*}\` (\`bench/web_fps.py\`); how it"
        echo "measures and how to read it: [HACKING.md](../../HACKING.md#the-benchmark)."
        echo
        echo "$about"
        echo
        echo "$table"
    } >"$records/web-benchmark.md"
    echo "Record: $records/web-benchmark.md"
    exit 0
fi

# Taken before the run, of the tree that was built.
about=$(provenance)
results=build/benchmark/results
python3 -m bench.run_bench build/benchmark "$results" "$@"
# The picture check alone, or the usage, is no run to record.
case " $* " in *" --check-picture "* | *" -h "* | *" --help "*) exit 0 ;; esac

mkdir -p "$records"
cp "$results/frame-cost.png" "$records/benchmark-frame-cost.png"
{
    echo "# The benchmark"
    echo
    echo "Written by \`scripts/bench.sh${*:+ $*}\`; how it measures and how to read it:"
    echo "[HACKING.md](../../HACKING.md#the-benchmark)."
    echo
    echo "$about"
    echo
    cat "$results/results.md"
    echo
    echo "![Time and CPU time per frame against window area](benchmark-frame-cost.png)"
} >"$records/benchmark.md"
echo "Record: $records/benchmark.md"
