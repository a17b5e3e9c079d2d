"""What the benchmark measures, as functions that return data: frame rates
and CPU time of interleaved runs, start-up time, memory, instructions and
GL calls per frame, and the check that the cheapest program draws
zerthavel's picture. Nothing here formats a result."""

import logging
import os
import re
import statistics
import subprocess
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Hashable, Iterator, Mapping, TypeVar

from instruments.frame_capture import Picture, capture
from instruments.processes import Build, counted_run

log = logging.getLogger(__name__)
Label = TypeVar("Label", bound=Hashable)


@dataclass(frozen=True)
class Plan:
    """How long and how often each table is measured."""

    warm_up: float
    pairs: int  # interleaved rounds at 700 x 500
    measure: float  # seconds measured in each run
    full_pairs: int  # full screen
    thread_pairs: int  # llvmpipe threads
    size_pairs: int  # window sizes
    size_measure: float
    rss_seconds: tuple[float, float]  # when the RSS is read: early, late
    callgrind_frames: int

    @classmethod
    def of(cls, quick: bool) -> "Plan":
        if quick:
            return cls(warm_up=1.0, pairs=2, measure=1.0, full_pairs=2, thread_pairs=2,
                       size_pairs=2, size_measure=1.0, rss_seconds=(5, 10),
                       callgrind_frames=100)
        return cls(warm_up=1.0, pairs=7, measure=2.0, full_pairs=5, thread_pairs=3,
                   size_pairs=3, size_measure=1.5, rss_seconds=(10, 40), callgrind_frames=300)


@dataclass(frozen=True)
class Sample:
    """One measured run."""

    fps: float
    ms: float  # wall time per frame
    cpu_ms: float  # CPU time per frame, all threads
    peak_rss_kb: int
    load: float  # the 1-minute load average right after it


def interleaved(build: Build, display: str, variants: Mapping[Label, Mapping[str, Any]],
                pairs: int, seconds: float, warm_up: float) -> dict[Label, list[Sample]]:
    """variants: label -> counted_run keyword arguments. Runs them in turn,
    `pairs` times, starting each round one further along, so each takes
    every place in turn. Returns label -> samples."""
    results: dict[Label, list[Sample]] = {label: [] for label in variants}
    order = list(variants)
    for round_ in range(pairs):
        for label in order[round_ % len(order):] + order[:round_ % len(order)]:
            with counted_run(build, display, **variants[label]) as run:
                time.sleep(warm_up)
                s0, c0, t0 = run.swaps(), run.cpu_seconds(), time.monotonic()
                time.sleep(seconds)
                s1, c1, t1 = run.swaps(), run.cpu_seconds(), time.monotonic()
                frames = max(1, s1 - s0)
                results[label].append(Sample(
                    fps=frames / (t1 - t0), ms=1000 * (t1 - t0) / frames,
                    cpu_ms=1000 * (c1 - c0) / frames, peak_rss_kb=run.status_kb("VmHWM"),
                    load=os.getloadavg()[0]))
    return results


def startup(build: Build, display: str, runs: int) -> dict[str, list[float]]:
    """Milliseconds from exec to the first presented frame, per program."""
    times: dict[str, list[float]] = {"zerthavel": [], "glxgears": []}
    for _ in range(runs):
        for name in times:
            with counted_run(build, display, name,
                             size=(700, 500) if name == "glxgears" else None) as run:
                times[name].append((run.first_swap_ns() - run.started_ns) / 1e6)
    return times


@dataclass(frozen=True)
class RssGrowth:
    early_seconds: float
    late_seconds: float
    early_kb: int
    late_kb: int
    frames: int  # drawn by the late reading


def rss_growth(build: Build, display: str, early_seconds: float,
               late_seconds: float) -> RssGrowth:
    with counted_run(build, display, "zerthavel") as run:
        time.sleep(early_seconds)
        early = run.status_kb("VmRSS")
        time.sleep(late_seconds - early_seconds)
        late = run.status_kb("VmRSS")
        frames = run.swaps()
    return RssGrowth(early_seconds, late_seconds, early, late, frames)


@dataclass(frozen=True)
class Instructions:
    """Instructions per frame under callgrind."""

    frames: int
    process: float  # the whole process, all threads
    frame_routine: float  # the frame routine, with the GL work on its thread; 0 if not found
    own: float  # the program's own code alone (zerthavel only; 0 for the others)


# Each program's frame routine, as callgrind names it.
FRAME_ROUTINES = {"zerthavel": ":renderFrame()", "cheapest": "::drawFrame()",
                  "clear_swap": "::drawEmptyFrame()"}


def annotate(dump: Path, inclusive: str) -> Iterator[tuple[int, str]]:
    listing = subprocess.run(["callgrind_annotate", f"--inclusive={inclusive}", "--auto=no",
                              "--threshold=100", dump], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(.+?)(?:\s+\[[^]]*\])?\s*$", line)
        if m:
            yield int(m.group(1).replace(",", "")), m.group(2)


def callgrind(build: Build, display: str, out: Path, name: str, warm_up_frames: int,
              frames: int) -> Instructions:
    """Instructions per frame under callgrind, counted after a warm-up so that
    the shader compilation of the first frames is left out."""
    dump_prefix = f"callgrind-{name}.out"
    with counted_run(build, display, name,
                     launcher=["valgrind", "--tool=callgrind",
                               f"--callgrind-out-file={out / dump_prefix}"]) as run:
        run.wait_for_frames(warm_up_frames, 600)
        subprocess.run(["callgrind_control", "-z", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = run.swaps()
        run.wait_for_frames(start + frames, 600)
        counted = run.swaps() - start
        subprocess.run(["callgrind_control", "-d", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    dumps = sorted(out.glob(dump_prefix + "*"))
    dump = dumps[-1]
    totals = re.search(r"^(?:summary|totals): (\d+)", dump.read_text(), re.M)
    if totals is None:
        raise RuntimeError(f"{dump}: no total in callgrind's dump")
    frame_routine = 0
    for cost, function in annotate(dump, "yes"):
        if function.endswith(FRAME_ROUTINES[name]):
            frame_routine = cost
    # main only hands over to the toolkit's loop: what callgrind charges to
    # it is the toolkit's.
    own = sum(cost for cost, function in annotate(dump, "no") if name == "zerthavel"
              if re.match(r"(.*/)?(app|scene)/\w+\.cpp:", function)
              and not function.endswith(":main"))
    for f in dumps:
        f.unlink()
    return Instructions(frames=counted, process=int(totals.group(1)) / counted,
                        frame_routine=frame_routine / counted, own=own / counted)


def gl_calls_per_frame(build: Build, display: str, out: Path, name: str) -> float:
    """The median number of GL calls in a frame, from an apitrace trace; the
    swap counts, other GLX calls do not."""
    trace = out / f"{name}.trace"
    with counted_run(build, display, name,
                     launcher=["apitrace", "trace", "-o", str(trace)]) as run:
        run.wait_for_frames(100, 60)
        run.press("Escape")
        run.process.wait(60)
    dump = subprocess.run(["apitrace", "dump", "--color=never", trace], capture_output=True,
                          text=True, check=True).stdout
    counts, current = [], 0
    for line in dump.splitlines():
        m = re.match(r"\d+ (\w+)\(", line)
        if not m or "// fake" in line:
            continue
        if m.group(1) == "glXSwapBuffers":
            counts.append(current + 1)
            current = 0
        elif not m.group(1).startswith("glX"):
            current += 1
    trace.unlink()
    return statistics.median(counts[5:]) if len(counts) > 5 else 0


# Frames compared by the picture check, counted from 1: frame n shows the
# cubes turned by n - 1 degrees in both programs, and all of them are well
# after the start-up's size report, whose first frame zerthavel lights from
# deeper down the line of sight.
COMPARED_FRAMES = (31, 76, 136, 301)


def difference(a: Picture, b: Picture) -> tuple[int, int]:
    """Pixels that differ, and the largest difference in one channel."""
    if a[:2] != b[:2]:
        raise RuntimeError(f"pictures of {a[0]} x {a[1]} and {b[0]} x {b[1]} pixels")
    pa, pb = a[2], b[2]
    if pa == pb:
        return 0, 0
    pixels: set[int] = set()
    largest = 0
    for i, (x, y) in enumerate(zip(pa, pb)):
        if x != y:
            pixels.add(i // 3)
            largest = max(largest, abs(x - y))
    return len(pixels), largest


def lit_pixels(picture: Picture) -> int:
    data = picture[2]
    return sum(1 for i in range(0, len(data), 3) if data[i] or data[i + 1] or data[i + 2])


@dataclass(frozen=True)
class SamePicture:
    frames: tuple[int, ...]  # the frames compared, counted from 1
    worst_pixels: int  # the most pixels that differ in one frame
    worst_level: int  # the largest difference in one channel, of 255
    fewest_lit: int  # the fewest lit pixels in one of zerthavel's frames
    turned: int  # pixels that one degree more changes


def same_picture(build: Build, display: str, out: Path) -> SamePicture:
    """Checks that the cheapest program draws zerthavel's picture: the same
    frames, pixel by pixel, at several angles. Rounding may differ by one
    level in a few pixels (the two programs hand GL their vertices by
    different paths); a cube one degree off changes thousands of pixels,
    which the check confirms it would see. Raises if the pictures differ."""
    frames = COMPARED_FRAMES
    program = capture(build, display, out, "zerthavel", frames)
    cheapest = capture(build, display, out, "cheapest", frames + (frames[-1] + 1,))
    lit = {frame: lit_pixels(program[frame]) for frame in frames}
    worst_pixels, worst_level = 0, 0
    for frame in frames:
        if lit[frame] < 10000:
            raise RuntimeError(f"zerthavel's frame {frame} shows only {lit[frame]} lit pixels")
        pixels, level = difference(program[frame], cheapest[frame])
        if pixels > lit[frame] // 1000 or level > 1:
            raise RuntimeError(f"frame {frame}: {pixels} pixels differ, by up to {level} levels; "
                               f"pictures in {out}")
        worst_pixels, worst_level = max(worst_pixels, pixels), max(worst_level, level)
    turned, _ = difference(program[frames[-1]], cheapest[frames[-1] + 1])
    if turned < 10 * max(1, worst_pixels) or turned < 1000:
        raise RuntimeError(f"one degree more changes only {turned} pixels: the check is blind")
    for name in ("zerthavel", "cheapest"):
        for frame in frames + (frames[-1] + 1,):
            (out / f"picture-{name}-{frame}.ppm").unlink(missing_ok=True)
    return SamePicture(frames, worst_pixels, worst_level, min(lit.values()), turned)


# The window sizes of the table by size, and of the plot.
WINDOW_SIZES = ((350, 250), (700, 500), (1400, 1000), (1920, 1080), (3840, 2160))
# The programs compared frame by frame.
COMPARED = ("zerthavel", "cheapest", "clear_swap")


@dataclass(frozen=True)
class Results:
    """Everything one benchmark run measured, in the order it was measured."""

    plan: Plan
    cores: int | None  # as os.cpu_count() tells them
    load_at_start: tuple[float, float, float]  # 1, 5 and 15 minutes
    picture: SamePicture
    base: dict[str, list[Sample]]  # program -> samples at 700 x 500
    full: dict[str, list[Sample]]  # program -> samples at full screen 1920 x 1080
    threads: dict[int | None, list[Sample]]  # LP_NUM_THREADS (None: unset) -> zerthavel's
    sizes: dict[tuple[int, int], dict[str, list[Sample]]]  # (width, height) -> program ->
    startup: dict[str, list[float]]  # program -> milliseconds from exec to the first frame
    rss: RssGrowth
    instructions: dict[str, Instructions]  # program -> Instructions
    gl_calls: dict[str, float]  # program -> GL calls per frame
    load_at_end: tuple[float, float, float]

    def loads(self) -> list[float]:
        """The 1-minute load average after each measured run."""
        tables: list[Mapping[Any, list[Sample]]] = [self.base, self.full, self.threads,
                                                    *self.sizes.values()]
        return [s.load for table in tables for samples in table.values() for s in samples]


def everything(build: Build, out: Path, plan: Plan, load_at_start: tuple[float, float, float],
               big: str, hd: str) -> Results:
    """Measures every table, on `big` (a 3840 x 2160 screen) and `hd`
    (1920 x 1080, for full screen), logging what comes next.
    load_at_start: the load averages before the servers started."""
    log.info("the same picture")
    picture = same_picture(build, big, out)
    log.info("frame rates at 700 x 500")
    base = interleaved(build, big, {"zerthavel": {"name": "zerthavel"},
                                    "cheapest": {"name": "cheapest"},
                                    "clear_swap": {"name": "clear_swap"},
                                    "glxgears": {"name": "glxgears", "size": (700, 500)}},
                       plan.pairs, plan.measure, plan.warm_up)
    log.info("frame rates in full screen")
    full = interleaved(build, hd, {"zerthavel": {"name": "zerthavel", "full_screen": True},
                                   "cheapest": {"name": "cheapest", "size": (1920, 1080)},
                                   "clear_swap": {"name": "clear_swap", "size": (1920, 1080)}},
                       plan.full_pairs, plan.measure, plan.warm_up)
    log.info("llvmpipe threads")
    threads = interleaved(build, big, {t: {"name": "zerthavel", "threads": t}
                                       for t in (1, 2, None)},
                          plan.thread_pairs, plan.measure, plan.warm_up)
    sizes: dict[tuple[int, int], dict[str, list[Sample]]] = {}
    for size in WINDOW_SIZES:
        log.info("frame cost at %d x %d", *size)
        sizes[size] = interleaved(build, big, {name: {"name": name, "size": size}
                                               for name in COMPARED},
                                  plan.size_pairs, plan.size_measure, plan.warm_up)
    log.info("start-up")
    starts = startup(build, big, plan.pairs * 2)
    log.info("memory over a run")
    rss = rss_growth(build, big, *plan.rss_seconds)
    log.info("callgrind")
    instructions = {name: callgrind(build, big, out, name, 30, plan.callgrind_frames)
                    for name in COMPARED}
    log.info("GL calls per frame")
    calls = {name: gl_calls_per_frame(build, big, out, name) for name in COMPARED}
    return Results(plan=plan, cores=os.cpu_count(), load_at_start=load_at_start, picture=picture,
                   base=base, full=full, threads=threads, sizes=sizes, startup=starts, rss=rss,
                   instructions=instructions, gl_calls=calls, load_at_end=os.getloadavg())
