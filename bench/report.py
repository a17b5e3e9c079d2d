"""The benchmark's Markdown tables and its plot, made from the data that
measurements.py returns. run_bench.py prints the tables and writes them and
the plot to its output folder; scripts/bench.sh then writes the record
docs/results/benchmark.md from them, under the commit, the time and the
machine they come from (docs/results/README.md)."""

import statistics
import subprocess
from pathlib import Path
from typing import Mapping, Sequence

from bench.measurements import (COMPARED, Instructions, Results, RssGrowth, SamePicture,
                                Sample)


def summary(samples: Sequence[Sample], key: str) -> tuple[float, float, float]:
    values: list[float] = [getattr(s, key) for s in samples]
    return statistics.median(values), min(values), max(values)


def fmt(samples: Sequence[Sample], key: str, digits: int = 1) -> str:
    median, low, high = summary(samples, key)
    return f"{median:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio(a: Sequence[Sample], b: Sequence[Sample], key: str = "fps") -> float:
    return summary(a, key)[0] / summary(b, key)[0]


def load_average(loads: Sequence[float]) -> str:
    return "{:.1f} / {:.1f} / {:.1f}".format(*loads)


def same_picture(picture: SamePicture) -> str:
    angles = ", ".join(f"{f - 1}°" for f in picture.frames)
    return (f"Same picture: zerthavel's frames and the cheapest program's, read back at "
            f"700 × 500 with the cubes at {angles}: at most {picture.worst_pixels} of "
            f"{picture.fewest_lit}+ lit pixels differ, by at most {picture.worst_level} "
            f"level(s) of 255; one degree more changes {picture.turned} pixels.")


def machine(r: Results) -> str:
    p = r.plan
    return (f"Measured: {r.cores} cores visible; Mesa llvmpipe on Xvfb; median (min–max) of "
            f"interleaved runs, each measured after {p.warm_up:g} s warm-up: {p.pairs} × "
            f"{p.measure:g} s at 700 × 500, {p.full_pairs} × {p.measure:g} s full screen, "
            f"{p.thread_pairs} × {p.measure:g} s for the threads, {p.size_pairs} × "
            f"{p.size_measure:g} s per window size. "
            f"Load average (1 / 5 / 15 min) at the start: {load_average(r.load_at_start)}.")


def frame_rates(base: Mapping[str, Sequence[Sample]],
                full: Mapping[str, Sequence[Sample]]) -> list[str]:
    return [
        "| measurement | zerthavel | same picture, cheapest | clear + swap | glxgears | "
        "zerthavel / cheapest | zerthavel / clear + swap |",
        "| --- | --- | --- | --- | --- | --- | --- |",
        f"| frames/s at 700 × 500 | {fmt(base['zerthavel'], 'fps')} | "
        f"{fmt(base['cheapest'], 'fps')} | {fmt(base['clear_swap'], 'fps')} | "
        f"{fmt(base['glxgears'], 'fps')} | "
        f"**{ratio(base['zerthavel'], base['cheapest']):.3f}** | "
        f"{ratio(base['zerthavel'], base['clear_swap']):.3f} |",
        f"| frames/s full screen 1920 × 1080 | {fmt(full['zerthavel'], 'fps')} | "
        f"{fmt(full['cheapest'], 'fps')} | {fmt(full['clear_swap'], 'fps')} | | "
        f"**{ratio(full['zerthavel'], full['cheapest']):.3f}** | "
        f"{ratio(full['zerthavel'], full['clear_swap']):.3f} |",
        f"| CPU ms per frame at 700 × 500 | {fmt(base['zerthavel'], 'cpu_ms', 3)} | "
        f"{fmt(base['cheapest'], 'cpu_ms', 3)} | {fmt(base['clear_swap'], 'cpu_ms', 3)} | "
        f"{fmt(base['glxgears'], 'cpu_ms', 3)} | "
        f"{ratio(base['cheapest'], base['zerthavel'], 'cpu_ms'):.3f} | |",
        "| peak RSS at 700 × 500 (MiB) | " + " | ".join(
            f"{summary(base[name], 'peak_rss_kb')[0] / 1024:.1f}"
            for name in ("zerthavel", "cheapest", "clear_swap", "glxgears")) + " | | |",
        f"| zerthavel / glxgears, frames/s | {ratio(base['zerthavel'], base['glxgears']):.3f}"
        " | | | | | |",
        "",
        "(The ratios are of frame rates; in the CPU row, cheapest / zerthavel, so that "
        "above 1 means zerthavel spends less.)",
    ]


def threads(by_threads: Mapping[int | None, Sequence[Sample]]) -> list[str]:
    lines = ["| llvmpipe threads (700 × 500) | zerthavel frames/s | CPU ms per frame |",
             "| --- | --- | --- |"]
    for count, samples in by_threads.items():
        label = ("LP_NUM_THREADS unset (default)" if count is None
                 else f"LP_NUM_THREADS={count}")
        lines.append(f"| {label} | {fmt(samples, 'fps')} | {fmt(samples, 'cpu_ms', 3)} |")
    return lines


def medians(samples: Sequence[Sample]) -> dict[str, float]:
    """Median wall and CPU milliseconds per frame."""
    return {key: summary(samples, key)[0] for key in ("ms", "cpu_ms")}


def window_sizes(sizes: Mapping[tuple[int, int], Mapping[str, Sequence[Sample]]]) -> list[str]:
    lines = ["| window | zerthavel ms/frame | cheapest ms/frame | clear + swap ms/frame | "
             "CPU ms: zerthavel, cheapest, clear + swap | zerthavel / cheapest | "
             "zerthavel / clear + swap |",
             "| --- | --- | --- | --- | --- | --- | --- |"]
    for size, r in sizes.items():
        cpu = ", ".join(f"{medians(r[name])['cpu_ms']:.3f}" for name in COMPARED)
        lines.append(f"| {size[0]} × {size[1]} | {fmt(r['zerthavel'], 'ms', 3)} | "
                     f"{fmt(r['cheapest'], 'ms', 3)} | {fmt(r['clear_swap'], 'ms', 3)} | "
                     f"{cpu} | {ratio(r['zerthavel'], r['cheapest']):.3f} | "
                     f"{ratio(r['zerthavel'], r['clear_swap']):.3f} |")
    return lines


def startup(starts: Mapping[str, Sequence[float]]) -> list[str]:
    lines = ["| start-up, exec to first frame (ms) | median | min | max |",
             "| --- | --- | --- | --- |"]
    for name, values in starts.items():
        lines.append(f"| {name} | {statistics.median(values):.1f} | {min(values):.1f} | "
                     f"{max(values):.1f} |")
    return lines


def rss(growth: RssGrowth) -> str:
    return (f"RSS of zerthavel: {growth.early_kb / 1024:.1f} MiB after "
            f"{growth.early_seconds} s, {growth.late_kb / 1024:.1f} MiB after "
            f"{growth.late_seconds} s ({growth.frames} frames).")


def instructions(cost: Mapping[str, Instructions], calls: Mapping[str, float]) -> list[str]:
    return [
        "| instructions per frame (callgrind, after warm-up) | zerthavel | "
        "same picture, cheapest | clear + swap |",
        "| --- | --- | --- | --- |",
        "| whole process, all threads | " + " | ".join(
            f"{cost[name].process:,.0f}" for name in COMPARED) + " |",
        "| frame routine, with the GL work on its thread | " + " | ".join(
            f"{cost[name].frame_routine:,.0f}" for name in COMPARED) + " |",
        f"| the program's own code alone | {cost['zerthavel'].own:,.0f} | | |",
        "| GL calls per frame, the swap and freeglut's glFlush before it included | " + " | ".join(
            f"{calls[name]:.0f}" for name in COMPARED) + " |",
    ]


def end(r: Results) -> str:
    loads = r.loads()
    return (f"Load average (1 / 5 / 15 min) at the end: {load_average(r.load_at_end)}; the "
            f"1-minute average after the measured runs: median {statistics.median(loads):.1f}, "
            f"{min(loads):.1f}–{max(loads):.1f}.")


def markdown(r: Results) -> list[str]:
    """The whole report as lines of Markdown, blocks apart by a blank line."""
    blocks = [[machine(r)], [same_picture(r.picture)], frame_rates(r.base, r.full),
              threads(r.threads), window_sizes(r.sizes), startup(r.startup), [rss(r.rss)],
              instructions(r.instructions, r.gl_calls), [end(r)]]
    lines: list[str] = []
    for block in blocks:
        if lines:
            lines.append("")
        lines.extend(block)
    return lines


def plot(sizes: Mapping[tuple[int, int], Mapping[str, Sequence[Sample]]], out: Path) -> Path:
    """Time and CPU time per frame against window area, as out/frame-cost.png
    (its data in out/frame-cost.dat); returns the picture's path."""
    series = [("zerthavel", "zerthavel"), ("same picture, cheapest", "cheapest"),
              ("clear + swap", "clear_swap")]
    data = out / "frame-cost.dat"
    picture = out / "frame-cost.png"
    with data.open("w") as f:
        for (w, h), r in sizes.items():
            values = " ".join(f"{medians(r[name])['ms']} {medians(r[name])['cpu_ms']}"
                              for _, name in series)
            f.write(f"{w * h} {values}\n")
    colours = ["#9400d3", "#009e73", "#0072b2", "#e69f00"]
    lines: list[str] = []
    for n, (title, _) in enumerate(series):
        colour = colours[n % len(colours)]
        lines.append(f"'{data}' using ($1/1e6):{2 + 2 * n} with linespoints linewidth 2 "
                     f"linecolor rgb '{colour}' title '{title}, wall time'")
        lines.append(f"'{data}' using ($1/1e6):{3 + 2 * n} with linespoints dashtype 2 "
                     f"linecolor rgb '{colour}' title '{title}, CPU time'")
    script = f"""
set terminal pngcairo size 900,560
set output '{picture}'
set title 'Cost of a frame against window size (Mesa llvmpipe on Xvfb)'
set xlabel 'window area (megapixels)'
set ylabel 'milliseconds per frame'
set key left top
set grid
plot {", ".join(lines)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return picture
