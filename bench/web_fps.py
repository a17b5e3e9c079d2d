#!/usr/bin/env python3
"""Frames per second of the page (headless Chromium, WebGL in SwiftShader)
and of the Linux program (Xvfb, Mesa's llvmpipe), measured side by side:
the two in turn, ROUNDS times, each for SECONDS after a second of warm-up.
The page's frames are counted by the page's instrument
(instruments/instrument.js), the program's by the swap counter. The page
draws one frame per display refresh (headless Chromium's 60 Hz), the
program as fast as it can: the page's time in its frame callback
(JavaScript and WebGL submission) shows what is left of its refresh. Then
the page unpaced (Chromium's frame-rate limit and vsync off), side by side
with a page that only clears its 700 x 500 WebGL canvas in every animation
frame: what a frame of the program costs above the browser's own cost of a
frame; and the time from the navigation's start to the page's first frame.

Usage, from the source tree's top, with /usr/bin/python3, whose
python3-selenium the page needs:
    /usr/bin/python3 -m bench.web_fps BUILD_DIR PAGE_DIR [--rounds N] [--seconds S]"""

import argparse
import logging
import statistics
import sys
import tempfile
import time
from pathlib import Path
from typing import Sequence

from bench import measurements
from instruments import web_page
from instruments.processes import Build, xvfb


log = logging.getLogger("web_fps")

UNPACED = ("--disable-frame-rate-limit", "--disable-gpu-vsync")

# The browser's own cost of a frame: a 700 x 500 WebGL canvas cleared in
# every animation frame, nothing drawn.
CLEAR_ONLY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>clear only</title>
<link rel="icon" href="data:,"></head>
<body style="margin: 0"><canvas width="700" height="500"></canvas><script>
  const gl = document.querySelector('canvas').getContext('webgl');
  function frame() {
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
</script></body></html>
"""


def page_sample(page_dir: Path, seconds: float, warm_up: float,
                arguments: Sequence[str] = ()) -> tuple[float, float, float]:
    """Frames per second, ms in the frame callbacks per frame, and ms from
    the navigation's start to the first frame."""
    with web_page.opened(page_dir, arguments=arguments) as page:
        first = page.state("firstFrameAt")
        time.sleep(warm_up)
        f0, ms0, t0 = page.frames(), page.state("frameMilliseconds"), time.monotonic()
        time.sleep(seconds)
        f1, ms1, t1 = page.frames(), page.state("frameMilliseconds"), time.monotonic()
        frames = max(1, f1 - f0)
        return frames / (t1 - t0), (ms1 - ms0) / frames, first


def spread(values: Sequence[float], digits: int) -> str:
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def main() -> None:
    parser = argparse.ArgumentParser(prog="python3 -m bench.web_fps",
                                     description=(__doc__ or "").splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("page_dir", type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3.0)
    arguments = parser.parse_args()
    logging.basicConfig(level=logging.INFO, format="web_fps: %(message)s", stream=sys.stderr)
    build = Build(arguments.build_dir.resolve())
    native_fps: list[float] = []
    native_ms: list[float] = []
    page_fps: list[float] = []
    page_ms: list[float] = []
    first_ms: list[float] = []
    unpaced: dict[str, tuple[list[float], list[float]]] = {"page": ([], []),
                                                           "clear only": ([], [])}
    with xvfb(1024, 768) as display, \
            tempfile.TemporaryDirectory(prefix="zerthavel-clear-") as clear_dir:
        clear = Path(clear_dir)
        (clear / "index.html").write_text(CLEAR_ONLY_PAGE)
        for round_ in range(arguments.rounds):
            log.info("round %d of %d", round_ + 1, arguments.rounds)
            sample = measurements.interleaved(build, display, {"zerthavel": {"name": "zerthavel"}},
                                              1, arguments.seconds, 1.0)["zerthavel"][0]
            native_fps.append(sample.fps)
            native_ms.append(sample.cpu_ms)
            fps, ms, first = page_sample(arguments.page_dir, arguments.seconds, 1.0)
            page_fps.append(fps)
            page_ms.append(ms)
            first_ms.append(first)
            for name, folder in (("page", arguments.page_dir), ("clear only", clear)):
                fps, ms, _first = page_sample(folder, arguments.seconds, 1.0, UNPACED)
                unpaced[name][0].append(fps)
                unpaced[name][1].append(ms)
    print(f"| 700 × 500, {arguments.rounds} rounds of {arguments.seconds:g} s | frames/s "
          "| ms per frame |")
    print("| --- | --- | --- |")
    print(f"| Linux program (llvmpipe, unpaced) | {spread(native_fps, 1)} "
          f"| {spread(native_ms, 3)} CPU, all threads |")
    print(f"| page (Chromium, SwiftShader, one frame per refresh) | {spread(page_fps, 1)} "
          f"| {spread(page_ms, 3)} in the frame callback |")
    for name, (rates, callback_ms) in unpaced.items():
        print(f"| {name} (Chromium, SwiftShader, unpaced) | {spread(rates, 1)} "
              f"| {1000 / statistics.median(rates):.3f} a frame, {spread(callback_ms, 3)} in "
              "the frame callback |")
    print(f"\nFrom the navigation's start to the page's first frame: {spread(first_ms, 0)} ms.")


if __name__ == "__main__":
    main()
