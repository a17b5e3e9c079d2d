#!/usr/bin/env python3
"""Measures zerthavel's frame cost on a private Xvfb with Mesa's llvmpipe.

Compares it, interleaved (A B C A B C ...), with the same picture drawn the
cheapest way (state, lights and a display list of the cube set up once; a
frame is the clear, two placed list calls and the swap), with a GLUT program
that only clears and swaps, and with glxgears; frames are counted from
outside by a preloaded swap counter. First it checks, pixel by pixel, that
the cheapest program draws zerthavel's picture. Prints Markdown tables,
writes them and a plot of time per frame against window area to the output
directory.

Usage, from the source tree's top (scripts/bench.sh builds and runs it):
    python3 -m bench.run_bench BUILD_DIR OUTPUT_DIR [--quick | --check-picture]

instruments.processes starts the servers and programs, measurements.py
measures and returns the data, report.py makes the tables and the plot from it.
"""

import argparse
import logging
import os
import signal
import sys
from pathlib import Path
from types import FrameType

from bench import measurements, report
from instruments.processes import Build, xvfb


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="python3 -m bench.run_bench",
        description="Measures zerthavel's frame cost on a private Xvfb with Mesa's llvmpipe.")
    parser.add_argument("build_dir", metavar="BUILD_DIR", type=Path,
                        help="the build tree with zerthavel and the bench targets")
    parser.add_argument("output_dir", metavar="OUTPUT_DIR", type=Path,
                        help="where the tables, the plot and any failed pictures go")
    parser.add_argument("--quick", action="store_true",
                        help="fewer and shorter runs: rough numbers in about three minutes")
    parser.add_argument("--check-picture", action="store_true",
                        help="only check that the cheapest program draws zerthavel's picture "
                        "(--quick is then ignored)")
    return parser.parse_args()


def end_on_signal(number: int, _frame: FrameType | None) -> None:
    # An exception, so that every server and program started ends with its
    # block, as on Ctrl-C.
    sys.exit(128 + number)


def main() -> None:
    arguments = parse_arguments()
    # What is being measured goes to stderr as it starts; the results alone
    # go to stdout.
    logging.basicConfig(level=logging.INFO, format="bench: %(message)s", stream=sys.stderr)
    signal.signal(signal.SIGTERM, end_on_signal)
    signal.signal(signal.SIGHUP, end_on_signal)
    build = Build(arguments.build_dir.resolve())
    out: Path = arguments.output_dir.resolve()
    out.mkdir(parents=True, exist_ok=True)

    if arguments.check_picture:
        with xvfb(1920, 1080) as display:
            picture = measurements.same_picture(build, display, out)
        print(report.same_picture(picture))
        return

    plan = measurements.Plan.of(arguments.quick)
    load_at_start = os.getloadavg()
    with xvfb(3840, 2160) as big, xvfb(1920, 1080) as hd:
        results = measurements.everything(build, out, plan, load_at_start, big, hd)

    lines = report.markdown(results)
    print("\n".join(lines), flush=True)
    table = out / "results.md"
    table.write_text("\n".join(lines) + "\n")
    plot = report.plot(results.sizes, out)
    print(f"\nTable: {table}\nPlot: {plot}")


if __name__ == "__main__":
    main()
