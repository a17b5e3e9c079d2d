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

Usage: run_bench.py BUILD_DIR OUTPUT_DIR [--quick | --check-picture]
"""

import mmap
import os
import re
import signal
import statistics
import struct
import subprocess
import sys
import tempfile
import time

BUILD = os.path.abspath(sys.argv[1])
OUT = os.path.abspath(sys.argv[2])
QUICK = "--quick" in sys.argv
CHECK_ONLY = "--check-picture" in sys.argv
WARM_UP = 1.0
# Interleaved rounds and seconds measured in each run, per table.
PAIRS, MEASURE = (2, 1.0) if QUICK else (7, 2.0)  # 700 x 500
FULL_PAIRS = 2 if QUICK else 5  # full screen
THREAD_PAIRS = 2 if QUICK else 3  # llvmpipe threads
SIZE_PAIRS, SIZE_MEASURE = (2, 1.0) if QUICK else (3, 1.5)  # window sizes

ZERTHAVEL = os.path.join(BUILD, "zerthavel")
CHEAPEST = os.path.join(BUILD, "bench", "cheapest_same_picture")
CLEAR_SWAP = os.path.join(BUILD, "bench", "clear_swap")
COUNTER_LIB = os.path.join(BUILD, "bench", "libswap_counter.so")
CAPTURE_LIB = os.path.join(BUILD, "bench", "libframe_capture.so")
TICKS = os.sysconf("SC_CLK_TCK")

PROGRAMS = {
    "zerthavel": ([ZERTHAVEL], "Zerthavel"),
    "cheapest": ([CHEAPEST], "cheapest-same-picture"),
    "clear_swap": ([CLEAR_SWAP], "clear-swap"),
    "glxgears": (["glxgears"], "glxgears"),
}


class Xvfb:
    def __init__(self, width, height):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Run:
    """One program with the swap counter preloaded."""

    def __init__(self, server, name, threads=None, size=None, full_screen=False, launcher=()):
        self.counter_file = tempfile.NamedTemporaryFile(prefix="swaps-")
        self.counter_file.write(b"\0" * 16)
        self.counter_file.flush()
        self.counter = mmap.mmap(self.counter_file.fileno(), 16)
        command, self.title = PROGRAMS[name]
        command = list(launcher) + command
        if name == "glxgears":
            if full_screen:
                command = command + ["-fullscreen"]
            elif size:
                command = command + ["-geometry", f"{size[0]}x{size[1]}+0+0"]
        env = dict(os.environ, DISPLAY=server.display, LIBGL_ALWAYS_SOFTWARE="1",
                   GALLIUM_DRIVER="llvmpipe", LD_PRELOAD=COUNTER_LIB,
                   ZERTHAVEL_SWAP_COUNTER=self.counter_file.name)
        env.pop("LP_NUM_THREADS", None)
        if threads is not None:
            env["LP_NUM_THREADS"] = str(threads)
        self.display = server.display
        self.started = time.monotonic_ns()
        self.process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        self.wait_for_frames(1, 30)
        if name != "glxgears" and size:
            self.resize(*size)
        if name != "glxgears" and full_screen:
            self.press("Up")

    def xdotool(self, *words):
        subprocess.run(["xdotool", *words], env=dict(os.environ, DISPLAY=self.display),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=30)

    def press(self, key):
        # Through XTEST to the window under the pointer, as on a bare server
        # the focus follows the pointer.
        self.xdotool("mousemove", "50", "50", "key", key)

    def resize(self, width, height):
        self.xdotool("search", "--sync", "--name", f"^{self.title}$", "windowsize",
                     str(width), str(height))

    def swaps(self):
        return struct.unpack_from("<Q", self.counter, 0)[0]

    def first_swap_ns(self):
        return struct.unpack_from("<q", self.counter, 8)[0]

    def wait_for_frames(self, count, timeout):
        deadline = time.monotonic() + timeout
        while self.swaps() < count:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{self.title}: no frames")
            time.sleep(0.005)

    def cpu_seconds(self):
        with open(f"/proc/{self.process.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def status(self, key):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])  # kB
        return 0

    def measure(self, seconds):
        """Frames per second, wall and CPU milliseconds per frame."""
        s0, c0, t0 = self.swaps(), self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        s1, c1, t1 = self.swaps(), self.cpu_seconds(), time.monotonic()
        frames = max(1, s1 - s0)
        return {"fps": frames / (t1 - t0), "ms": 1000 * (t1 - t0) / frames,
                "cpu_ms": 1000 * (c1 - c0) / frames}

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.counter.close()
        self.counter_file.close()


LOADS = []  # the 1-minute load average after each measured run


def interleaved(server, variants, pairs=PAIRS, measure=MEASURE):
    """variants: label -> Run keyword arguments. Runs them in turn, `pairs` times,
    starting each round one further along, so each takes every place in turn."""
    results = {label: [] for label in variants}
    order = list(variants)
    for round_ in range(pairs):
        for label in order[round_ % len(order):] + order[:round_ % len(order)]:
            kwargs = variants[label]
            run = Run(server, **kwargs)
            try:
                time.sleep(WARM_UP)
                sample = run.measure(measure)
                sample["peak_rss_kb"] = run.status("VmHWM")
                LOADS.append(os.getloadavg()[0])
                results[label].append(sample)
            finally:
                run.stop()
    return results


def summary(samples, key):
    values = [s[key] for s in samples]
    return statistics.median(values), min(values), max(values)


def fmt(samples, key, digits=1):
    median, low, high = summary(samples, key)
    return f"{median:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})"


def ratio(a, b, key="fps"):
    return summary(a, key)[0] / summary(b, key)[0]


def startup(server, runs):
    """Milliseconds from exec to the first presented frame."""
    times = {"zerthavel": [], "glxgears": []}
    for _ in range(runs):
        for name in times:
            run = Run(server, name, size=(700, 500) if name == "glxgears" else None)
            times[name].append((run.first_swap_ns() - run.started) / 1e6)
            run.stop()
    return times


def rss_growth(server, seconds_early, seconds_late):
    run = Run(server, "zerthavel")
    try:
        time.sleep(seconds_early)
        early = run.status("VmRSS")
        time.sleep(seconds_late - seconds_early)
        late = run.status("VmRSS")
        frames = run.swaps()
    finally:
        run.stop()
    return early, late, frames


def annotate(out, inclusive):
    listing = subprocess.run(["callgrind_annotate", f"--inclusive={inclusive}", "--auto=no",
                              "--threshold=100", out], capture_output=True, text=True,
                             check=True).stdout
    for line in listing.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(.+?)(?:\s+\[[^]]*\])?\s*$", line)
        if m:
            yield int(m.group(1).replace(",", "")), m.group(2)


# Each program's frame routine, as callgrind names it.
FRAME_ROUTINES = {"zerthavel": ":renderFrame()", "cheapest": "::drawFrame()",
                  "clear_swap": "::drawEmptyFrame()"}


def callgrind(server, name, warm_up_frames, frames):
    """Instructions per frame under callgrind, counted after a warm-up so that
    the shader compilation of the first frames is left out."""
    out = os.path.join(OUT, f"callgrind-{name}.out")
    run = Run(server, name,
              launcher=["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"])
    try:
        run.wait_for_frames(warm_up_frames, 600)
        subprocess.run(["callgrind_control", "-z", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = run.swaps()
        run.wait_for_frames(start + frames, 600)
        counted = run.swaps() - start
        subprocess.run(["callgrind_control", "-d", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        run.stop()
    dumps = sorted(f for f in os.listdir(OUT) if f.startswith(f"callgrind-{name}.out"))
    dump = os.path.join(OUT, dumps[-1])
    with open(dump) as f:
        totals = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    result = {"frames": counted, "process": int(totals.group(1)) / counted}
    for cost, function in annotate(dump, "yes"):
        if function.endswith(FRAME_ROUTINES[name]):
            result["frame_routine"] = cost / counted
    # main only hands over to the toolkit's loop: what callgrind charges to
    # it is the toolkit's.
    own = sum(cost for cost, function in annotate(dump, "no") if name == "zerthavel"
              if re.match(r"(.*/)?(app|scene)/\w+\.cpp:", function)
              and not function.endswith(":main"))
    result["own"] = own / counted
    for f in dumps:
        os.remove(os.path.join(OUT, f))
    return result


def gl_calls_per_frame(server, name):
    trace = os.path.join(OUT, f"{name}.trace")
    run = Run(server, name, launcher=["apitrace", "trace", "-o", trace])
    try:
        run.wait_for_frames(100, 60)
        run.press("Escape")
        run.process.wait(60)
    finally:
        run.stop()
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
    os.remove(trace)
    return statistics.median(counts[5:]) if len(counts) > 5 else 0


# Frames compared by the picture check, counted from 1: frame n shows the
# cubes turned by n - 1 degrees in both programs, and all of them are well
# after the start-up's size report, whose first frame zerthavel lights from
# deeper down the line of sight.
COMPARED_FRAMES = (31, 76, 136, 301)


def read_ppm(path):
    with open(path, "rb") as f:
        magic, size, depth, pixels = f.read().split(b"\n", 3)
    width, height = map(int, size.split())
    return width, height, pixels


def capture(server, name, frames):
    """Runs a program with the frame capture preloaded; returns its frames."""
    prefix = os.path.join(OUT, f"picture-{name}")
    env = dict(os.environ, DISPLAY=server.display, LIBGL_ALWAYS_SOFTWARE="1",
               GALLIUM_DRIVER="llvmpipe", LD_PRELOAD=CAPTURE_LIB,
               ZERTHAVEL_CAPTURE_FRAMES=",".join(map(str, frames)),
               ZERTHAVEL_CAPTURE_PREFIX=prefix)
    if os.path.exists(prefix + ".done"):
        os.remove(prefix + ".done")
    process = subprocess.Popen(PROGRAMS[name][0], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not os.path.exists(prefix + ".done"):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{name}: frames {frames} not captured")
            time.sleep(0.01)
    finally:
        process.terminate()
        process.wait()
    os.remove(prefix + ".done")
    return {frame: read_ppm(f"{prefix}-{frame}.ppm") for frame in frames}


def difference(a, b):
    """Pixels that differ, and the largest difference in one channel."""
    if a[:2] != b[:2]:
        raise RuntimeError(f"pictures of {a[0]} x {a[1]} and {b[0]} x {b[1]} pixels")
    pa, pb = a[2], b[2]
    if pa == pb:
        return 0, 0
    pixels, largest = set(), 0
    for i, (x, y) in enumerate(zip(pa, pb)):
        if x != y:
            pixels.add(i // 3)
            largest = max(largest, abs(x - y))
    return len(pixels), largest


def lit_pixels(picture):
    data = picture[2]
    return sum(1 for i in range(0, len(data), 3) if data[i] or data[i + 1] or data[i + 2])


def same_picture_check(server):
    """Checks that the cheapest program draws zerthavel's picture: the same
    frames, pixel by pixel, at several angles. Rounding may differ by one
    level in a few pixels (the two programs hand GL their vertices by
    different paths); a cube one degree off changes thousands of pixels,
    which the check confirms it would see. Raises if the pictures differ."""
    frames = COMPARED_FRAMES
    program = capture(server, "zerthavel", frames)
    cheapest = capture(server, "cheapest", frames + (frames[-1] + 1,))
    worst_pixels, worst_level, fewest_lit = 0, 0, None
    for frame in frames:
        lit = lit_pixels(program[frame])
        if lit < 10000:
            raise RuntimeError(f"zerthavel's frame {frame} shows only {lit} lit pixels")
        pixels, level = difference(program[frame], cheapest[frame])
        if pixels > lit // 1000 or level > 1:
            raise RuntimeError(f"frame {frame}: {pixels} pixels differ, by up to {level} levels; "
                               f"pictures in {OUT}")
        worst_pixels, worst_level = max(worst_pixels, pixels), max(worst_level, level)
        fewest_lit = lit if fewest_lit is None else min(fewest_lit, lit)
    turned, _ = difference(program[frames[-1]], cheapest[frames[-1] + 1])
    if turned < 10 * max(1, worst_pixels) or turned < 1000:
        raise RuntimeError(f"one degree more changes only {turned} pixels: the check is blind")
    for name in ("zerthavel", "cheapest"):
        for frame in frames + (frames[-1] + 1,):
            path = os.path.join(OUT, f"picture-{name}-{frame}.ppm")
            if os.path.exists(path):
                os.remove(path)
    angles = ", ".join(f"{f - 1}°" for f in frames)
    return (f"Same picture: zerthavel's frames and the cheapest program's, read back at "
            f"700 × 500 with the cubes at {angles}: at most {worst_pixels} of "
            f"{fewest_lit}+ lit pixels differ, by at most {worst_level} level(s) of 255; "
            f"one degree more changes {turned} pixels.")


def plot(areas, series):
    """series: (title, samples per area) pairs, each sample with ms and cpu_ms."""
    data = os.path.join(OUT, "frame-cost.dat")
    with open(data, "w") as f:
        for i, (w, h) in enumerate(areas):
            values = " ".join(f"{s[i]['ms']} {s[i]['cpu_ms']}" for _, s in series)
            f.write(f"{w * h} {values}\n")
    colours = ["#9400d3", "#009e73", "#0072b2", "#e69f00"]
    lines = []
    for n, (title, _) in enumerate(series):
        colour = colours[n % len(colours)]
        lines.append(f"'{data}' using ($1/1e6):{2 + 2 * n} with linespoints linewidth 2 "
                     f"linecolor rgb '{colour}' title '{title}, wall time'")
        lines.append(f"'{data}' using ($1/1e6):{3 + 2 * n} with linespoints dashtype 2 "
                     f"linecolor rgb '{colour}' title '{title}, CPU time'")
    script = f"""
set terminal pngcairo size 900,560
set output '{os.path.join(OUT, "frame-cost.png")}'
set title 'Cost of a frame against window size (Mesa llvmpipe on Xvfb)'
set xlabel 'window area (megapixels)'
set ylabel 'milliseconds per frame'
set key left top
set grid
plot {", ".join(lines)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def load_average():
    return "{:.1f} / {:.1f} / {:.1f}".format(*os.getloadavg())


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = []

    def say(text=""):
        print(text, flush=True)
        lines.append(text)

    if CHECK_ONLY:
        server = Xvfb(1920, 1080)
        try:
            print(same_picture_check(server))
        finally:
            server.stop()
        return

    nproc = os.cpu_count()
    say(f"Machine: {nproc} cores visible; Mesa llvmpipe on Xvfb; median (min–max) of "
        f"interleaved runs, each measured after {WARM_UP:g} s warm-up: {PAIRS} × {MEASURE:g} s "
        f"at 700 × 500, {FULL_PAIRS} × {MEASURE:g} s full screen, {THREAD_PAIRS} × {MEASURE:g} s "
        f"for the threads, {SIZE_PAIRS} × {SIZE_MEASURE:g} s per window size. "
        f"Load average (1 / 5 / 15 min) at the start: {load_average()}.")
    say()
    big = Xvfb(3840, 2160)
    hd = Xvfb(1920, 1080)
    try:
        say(same_picture_check(big))
        say()
        base = interleaved(big, {"zerthavel": {"name": "zerthavel"},
                                 "cheapest": {"name": "cheapest"},
                                 "clear_swap": {"name": "clear_swap"},
                                 "glxgears": {"name": "glxgears", "size": (700, 500)}})
        full = interleaved(hd, {"zerthavel": {"name": "zerthavel", "full_screen": True},
                                "cheapest": {"name": "cheapest", "size": (1920, 1080)},
                                "clear_swap": {"name": "clear_swap", "size": (1920, 1080)}},
                           pairs=FULL_PAIRS)
        say("| measurement | zerthavel | same picture, cheapest | clear + swap | glxgears | "
            "zerthavel / cheapest | zerthavel / clear + swap |")
        say("| --- | --- | --- | --- | --- | --- | --- |")
        say(f"| frames/s at 700 × 500 | {fmt(base['zerthavel'], 'fps')} | "
            f"{fmt(base['cheapest'], 'fps')} | {fmt(base['clear_swap'], 'fps')} | "
            f"{fmt(base['glxgears'], 'fps')} | "
            f"**{ratio(base['zerthavel'], base['cheapest']):.3f}** | "
            f"{ratio(base['zerthavel'], base['clear_swap']):.3f} |")
        say(f"| frames/s full screen 1920 × 1080 | {fmt(full['zerthavel'], 'fps')} | "
            f"{fmt(full['cheapest'], 'fps')} | {fmt(full['clear_swap'], 'fps')} | | "
            f"**{ratio(full['zerthavel'], full['cheapest']):.3f}** | "
            f"{ratio(full['zerthavel'], full['clear_swap']):.3f} |")
        say(f"| CPU ms per frame at 700 × 500 | {fmt(base['zerthavel'], 'cpu_ms', 3)} | "
            f"{fmt(base['cheapest'], 'cpu_ms', 3)} | {fmt(base['clear_swap'], 'cpu_ms', 3)} | "
            f"{fmt(base['glxgears'], 'cpu_ms', 3)} | "
            f"{ratio(base['cheapest'], base['zerthavel'], 'cpu_ms'):.3f} | |")
        say("| peak RSS at 700 × 500 (MiB) | " + " | ".join(
            f"{summary(base[name], 'peak_rss_kb')[0] / 1024:.1f}"
            for name in ("zerthavel", "cheapest", "clear_swap", "glxgears")) + " | | |")
        say(f"| zerthavel / glxgears, frames/s | {ratio(base['zerthavel'], base['glxgears']):.3f}"
            " | | | | | |")
        say()
        say("(The ratios are of frame rates; in the CPU row, cheapest / zerthavel, so that "
            "above 1 means zerthavel spends less.)")
        say()

        threads = interleaved(big, {f"LP_NUM_THREADS={t}": {"name": "zerthavel", "threads": t}
                                    for t in (1, 2, None)}, pairs=THREAD_PAIRS)
        say("| llvmpipe threads (700 × 500) | zerthavel frames/s | CPU ms per frame |")
        say("| --- | --- | --- |")
        for label, samples in threads.items():
            label = label.replace("=None", " unset (default)")
            say(f"| {label} | {fmt(samples, 'fps')} | {fmt(samples, 'cpu_ms', 3)} |")
        say()

        areas = [(350, 250), (700, 500), (1400, 1000), (1920, 1080), (3840, 2160)]
        names = ("zerthavel", "cheapest", "clear_swap")
        costs = {name: [] for name in names}
        say("| window | zerthavel ms/frame | cheapest ms/frame | clear + swap ms/frame | "
            "CPU ms: zerthavel, cheapest, clear + swap | zerthavel / cheapest | "
            "zerthavel / clear + swap |")
        say("| --- | --- | --- | --- | --- | --- | --- |")
        for size in areas:
            r = interleaved(big, {name: {"name": name, "size": size} for name in names},
                            pairs=SIZE_PAIRS, measure=SIZE_MEASURE)
            for name in names:
                costs[name].append({k: summary(r[name], k)[0] for k in ("ms", "cpu_ms")})
            cpu = ", ".join(f"{costs[name][-1]['cpu_ms']:.3f}" for name in names)
            say(f"| {size[0]} × {size[1]} | {fmt(r['zerthavel'], 'ms', 3)} | "
                f"{fmt(r['cheapest'], 'ms', 3)} | {fmt(r['clear_swap'], 'ms', 3)} | {cpu} | "
                f"{ratio(r['zerthavel'], r['cheapest']):.3f} | "
                f"{ratio(r['zerthavel'], r['clear_swap']):.3f} |")
        plot(areas, [("zerthavel", costs["zerthavel"]),
                     ("same picture, cheapest", costs["cheapest"]),
                     ("clear + swap", costs["clear_swap"])])
        say()

        starts = startup(big, PAIRS * 2)
        say("| start-up, exec to first frame (ms) | median | min | max |")
        say("| --- | --- | --- | --- |")
        for name, values in starts.items():
            say(f"| {name} | {statistics.median(values):.1f} | {min(values):.1f} | "
                f"{max(values):.1f} |")
        say()

        early_s, late_s = (5, 10) if QUICK else (10, 40)
        early, late, frames = rss_growth(big, early_s, late_s)
        say(f"RSS of zerthavel: {early / 1024:.1f} MiB after {early_s} s, "
            f"{late / 1024:.1f} MiB after {late_s} s ({frames} frames).")
        say()
        cost = {name: callgrind(big, name, 30, 100 if QUICK else 300) for name in names}
        calls = {name: gl_calls_per_frame(big, name) for name in names}
        say("| instructions per frame (callgrind, after warm-up) | zerthavel | "
            "same picture, cheapest | clear + swap |")
        say("| --- | --- | --- | --- |")
        say("| whole process, all threads | " + " | ".join(
            f"{cost[name]['process']:,.0f}" for name in names) + " |")
        say("| frame routine, with the GL work on its thread | " + " | ".join(
            f"{cost[name].get('frame_routine', 0):,.0f}" for name in names) + " |")
        say(f"| the program's own code alone | {cost['zerthavel']['own']:,.0f} | | |")
        say("| GL calls per frame, the swap and freeglut's glFlush before it included | " + " | ".join(
            f"{calls[name]:.0f}" for name in names) + " |")
        say()
        say(f"Load average (1 / 5 / 15 min) at the end: {load_average()}; the 1-minute "
            f"average after the measured runs: median {statistics.median(LOADS):.1f}, "
            f"{min(LOADS):.1f}–{max(LOADS):.1f}.")
    finally:
        big.stop()
        hd.stop()
    with open(os.path.join(OUT, "results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"\nTable: {os.path.join(OUT, 'results.md')}\nPlot: {os.path.join(OUT, 'frame-cost.png')}")


if __name__ == "__main__":
    main()
