#!/usr/bin/env python3
"""Measures zerthavel's frame cost on a private Xvfb with Mesa's llvmpipe.

Compares it, interleaved (A B A B ...), with the limit of the set-up (a GLUT
program that only clears and swaps) and with glxgears; frames are counted
from outside by a preloaded swap counter. Prints a Markdown table, writes it
and a plot of time per frame against window area to the output directory.

Usage: run_bench.py BUILD_DIR OUTPUT_DIR [--quick]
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
PAIRS = 2 if QUICK else 5
WARM_UP = 1.0
MEASURE = 1.0 if QUICK else 3.0

ZERTHAVEL = os.path.join(BUILD, "zerthavel")
LIMIT = os.path.join(BUILD, "bench", "clear_swap")
COUNTER_LIB = os.path.join(BUILD, "bench", "libswap_counter.so")
TICKS = os.sysconf("SC_CLK_TCK")

PROGRAMS = {
    "zerthavel": ([ZERTHAVEL], "Zerthavel"),
    "limit": ([LIMIT], "clear-swap"),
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


def interleaved(server, variants, pairs=PAIRS, measure=MEASURE):
    """variants: label -> Run keyword arguments. Runs them in turn, `pairs` times."""
    results = {label: [] for label in variants}
    for _ in range(pairs):
        for label, kwargs in variants.items():
            run = Run(server, **kwargs)
            try:
                time.sleep(WARM_UP)
                sample = run.measure(measure)
                sample["peak_rss_kb"] = run.status("VmHWM")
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
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(\S+)", line)
        if m:
            yield int(m.group(1).replace(",", "")), m.group(2)


def callgrind(server, name, warm_up_frames, frames):
    """Instructions per frame under callgrind, counted after a warm-up so that
    the shader compilation of the first frames is left out."""
    out = os.path.join(OUT, f"callgrind-{name}.out")
    run = Run(server, name,
              launcher=["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"])
    try:
        run.wait_for_frames(warm_up_frames, 600)
        subprocess.run(["callgrind_control", "-z", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL)
        start = run.swaps()
        run.wait_for_frames(start + frames, 600)
        counted = run.swaps() - start
        subprocess.run(["callgrind_control", "-d", str(run.process.pid)], check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        run.stop()
    dumps = sorted(f for f in os.listdir(OUT) if f.startswith(f"callgrind-{name}.out"))
    dump = os.path.join(OUT, dumps[-1])
    with open(dump) as f:
        totals = re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M)
    result = {"frames": counted, "process": int(totals.group(1)) / counted}
    for cost, function in annotate(dump, "yes"):
        if function.endswith(":renderFrame()"):
            result["frame_routine"] = cost / counted
    # main only hands over to the toolkit's loop: what callgrind charges to
    # it is the toolkit's.
    own = sum(cost for cost, function in annotate(dump, "no")
              if re.match(r"(.*/)?(app|scene)/\w+\.cpp:", function)
              and not function.endswith(":main"))
    result["own"] = own / counted
    for f in dumps:
        os.remove(os.path.join(OUT, f))
    return result


def gl_calls_per_frame(server):
    trace = os.path.join(OUT, "zerthavel.trace")
    run = Run(server, "zerthavel", launcher=["apitrace", "trace", "-o", trace])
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


def plot(areas, program, limit):
    data = os.path.join(OUT, "frame-cost.dat")
    with open(data, "w") as f:
        for (w, h), p, l in zip(areas, program, limit):
            f.write(f"{w * h} {p['ms']} {p['cpu_ms']} {l['ms']} {l['cpu_ms']} {w}x{h}\n")
    script = f"""
set terminal png size 900,560
set output '{os.path.join(OUT, "frame-cost.png")}'
set title 'Cost of a frame against window size (Mesa llvmpipe on Xvfb)'
set xlabel 'window area (megapixels)'
set ylabel 'milliseconds per frame'
set key left top
set grid
plot '{data}' using ($1/1e6):2 with linespoints title 'zerthavel, wall time', \\
     '{data}' using ($1/1e6):3 with linespoints title 'zerthavel, CPU time', \\
     '{data}' using ($1/1e6):4 with linespoints title 'clear + swap limit, wall time', \\
     '{data}' using ($1/1e6):5 with linespoints title 'clear + swap limit, CPU time'
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    lines = []

    def say(text=""):
        print(text, flush=True)
        lines.append(text)

    nproc = os.cpu_count()
    say(f"Machine: {nproc} cores visible; Mesa llvmpipe on Xvfb; {PAIRS} interleaved runs each, "
        f"{MEASURE:.0f} s measured after {WARM_UP:.0f} s warm-up; median (min–max).")
    say()
    big = Xvfb(3840, 2160)
    hd = Xvfb(1920, 1080)
    try:
        base = interleaved(big, {"zerthavel": {"name": "zerthavel"},
                                 "limit": {"name": "limit"},
                                 "glxgears": {"name": "glxgears", "size": (700, 500)}})
        full = interleaved(hd, {"zerthavel": {"name": "zerthavel", "full_screen": True},
                                "limit": {"name": "limit", "size": (1920, 1080)}})
        say("| measurement | zerthavel | limit (clear + swap) | glxgears | zerthavel / limit |")
        say("| --- | --- | --- | --- | --- |")
        say(f"| frames/s at 700 × 500 | {fmt(base['zerthavel'], 'fps')} | "
            f"{fmt(base['limit'], 'fps')} | {fmt(base['glxgears'], 'fps')} | "
            f"**{ratio(base['zerthavel'], base['limit']):.3f}** |")
        say(f"| frames/s full screen 1920 × 1080 | {fmt(full['zerthavel'], 'fps')} | "
            f"{fmt(full['limit'], 'fps')} | | {ratio(full['zerthavel'], full['limit']):.3f} |")
        say(f"| CPU ms per frame at 700 × 500 | {fmt(base['zerthavel'], 'cpu_ms', 3)} | "
            f"{fmt(base['limit'], 'cpu_ms', 3)} | {fmt(base['glxgears'], 'cpu_ms', 3)} | |")
        say(f"| peak RSS at 700 × 500 (MiB) | "
            f"{summary(base['zerthavel'], 'peak_rss_kb')[0] / 1024:.1f} | "
            f"{summary(base['limit'], 'peak_rss_kb')[0] / 1024:.1f} | "
            f"{summary(base['glxgears'], 'peak_rss_kb')[0] / 1024:.1f} | |")
        say(f"| zerthavel / glxgears, frames/s | {ratio(base['zerthavel'], base['glxgears']):.3f}"
            " | | | |")
        say()

        threads = interleaved(big, {f"LP_NUM_THREADS={t}": {"name": "zerthavel", "threads": t}
                                    for t in (1, 2, None)})
        say("| llvmpipe threads (700 × 500) | zerthavel frames/s | CPU ms per frame |")
        say("| --- | --- | --- |")
        for label, samples in threads.items():
            label = label.replace("=None", " unset (default)")
            say(f"| {label} | {fmt(samples, 'fps')} | {fmt(samples, 'cpu_ms', 3)} |")
        say()

        areas = [(350, 250), (700, 500), (1400, 1000), (1920, 1080), (3840, 2160)]
        program, limit = [], []
        say("| window | zerthavel ms/frame | limit ms/frame | zerthavel CPU ms | limit CPU ms |"
            " ratio (fps) |")
        say("| --- | --- | --- | --- | --- | --- |")
        for size in areas:
            r = interleaved(big, {"zerthavel": {"name": "zerthavel", "size": size},
                                  "limit": {"name": "limit", "size": size}},
                            measure=MEASURE if QUICK else 2.0)
            p = {k: summary(r["zerthavel"], k)[0] for k in ("ms", "cpu_ms")}
            l = {k: summary(r["limit"], k)[0] for k in ("ms", "cpu_ms")}
            program.append(p)
            limit.append(l)
            say(f"| {size[0]} × {size[1]} | {fmt(r['zerthavel'], 'ms', 3)} | "
                f"{fmt(r['limit'], 'ms', 3)} | {p['cpu_ms']:.3f} | {l['cpu_ms']:.3f} | "
                f"{ratio(r['zerthavel'], r['limit']):.3f} |")
        plot(areas, program, limit)
        say()

        starts = startup(big, PAIRS * 2)
        say("| start-up, exec to first frame (ms) | median | min | max |")
        say("| --- | --- | --- | --- |")
        for name, values in starts.items():
            say(f"| {name} | {statistics.median(values):.1f} | {min(values):.1f} | "
                f"{max(values):.1f} |")
        say()

        early, late, frames = rss_growth(big, 5 if QUICK else 10, 10 if QUICK else 60)
        say(f"RSS of zerthavel: {early / 1024:.1f} MiB after {5 if QUICK else 10} s, "
            f"{late / 1024:.1f} MiB after {10 if QUICK else 60} s ({frames} frames).")
        program_cost = callgrind(big, "zerthavel", 30, 100 if QUICK else 300)
        limit_cost = callgrind(big, "limit", 30, 100 if QUICK else 300)
        calls = gl_calls_per_frame(big)
        say("| instructions per frame (callgrind, after warm-up) | zerthavel | limit |")
        say("| --- | --- | --- |")
        say(f"| whole process, all threads | {program_cost['process']:,.0f} | "
            f"{limit_cost['process']:,.0f} |")
        say(f"| frame routine, with the GL work on its thread | "
            f"{program_cost.get('frame_routine', 0):,.0f} | |")
        say(f"| the program's own code alone | {program_cost['own']:,.0f} | |")
        say(f"| GL calls per frame, the swap included | {calls:.0f} | 2 |")
    finally:
        big.stop()
        hd.stop()
    with open(os.path.join(OUT, "results.md"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print(f"\nTable: {os.path.join(OUT, 'results.md')}\nPlot: {os.path.join(OUT, 'frame-cost.png')}")


if __name__ == "__main__":
    main()
