#!/usr/bin/env python3
"""Frames per second of the page (headless Chromium, WebGL in SwiftShader)
against the Linux program (Xvfb, Mesa's llvmpipe) and against the same
picture drawn the cheapest way WebGL 1 allows, measured side by side.

The reference, bench/cheapest_same_picture_webgl.html and .js, is to the
page what bench/cheapest_same_picture.cpp is to the Linux program: the same
two lit, spinning cubes on a 700 x 500 canvas, the cube's 36 vertices in one
static buffer uploaded once, OpenGL 1.1's lighting equation in its vertex
shader, and a frame of a clear and one drawArrays per cube. First the
benchmark checks that the reference draws the Linux program's picture: its
frames 1, 2, 3, 45, 90, 135 and 180 against the program's frames of the
same numbers, within the page's own tolerance (instruments/picture_check.py),
and its frame 181 against the program's 180, which must differ, or the
check could not see a wrong turn. A reference that draws another picture
ends the run with status 1 before anything is measured.

Then, ROUNDS times, each run measured for SECONDS after a second of warm-up:
the Linux program (unpaced, frames counted by the swap counter) and the page
as it runs (one frame per display refresh, headless Chromium's 60 Hz; its
time in the frame callback, JavaScript and WebGL submission, shows what is
left of its refresh), each page in a fresh browser, whose first frame's time
from the navigation's start is kept too.

Last, unpaced (Chromium's frame-rate limit and vsync off): the page, the
reference, and a page that only clears a canvas of the same kind in every
animation frame (the browser's own cost of a frame), each in a tab of one
browser. Chromium draws only the tab in front, so a tab brought to the front
is measured alone; after a second of warm-up each, for WINDOWS times ROUNDS
rounds, each tab in turn (in an order that starts one further along each
round) is brought to the front, draws SETTLE_FRAMES frames, and has its
frames counted for SECONDS / WINDOWS. The windows of a round are a fraction
of a second apart, so the load of the moment falls on all three alike and
no browser's start falls inside one. The pages' frames are counted by the
instrument (instruments/instrument.js); if a tab behind drew during another's
window (from its refreshes' times), the run ends with status 1. The ratios
of frame rates, page / reference and page / clear only (and reference /
clear only, what no way of drawing this picture saves), are taken within
each round and given as the median and range of the rounds, with the ms a
frame that the first spends above the second.

Usage, from the source tree's top, with /usr/bin/python3, whose
python3-selenium the page needs:
    /usr/bin/python3 -m bench.web_fps BUILD_DIR PAGE_DIR [--rounds N] [--seconds S]
    /usr/bin/python3 -m bench.web_fps BUILD_DIR PAGE_DIR --check-picture
(--check-picture: the picture check alone)."""

import argparse
import contextlib
import logging
import shutil
import statistics
import sys
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator, Sequence

from bench import measurements
from instruments import picture_check, web_page
from instruments.frame_capture import Picture, capture
from instruments.processes import Build, xvfb


log = logging.getLogger("web_fps")

HERE = Path(__file__).resolve().parent
# The reference's files; its HTML is served as the folder's index.html.
REFERENCE_PAGE = HERE / "cheapest_same_picture_webgl.html"
REFERENCE_SCRIPT = HERE / "cheapest_same_picture_webgl.js"

UNPACED = ("--disable-frame-rate-limit", "--disable-gpu-vsync")

# The unpaced pages are compared in tabs of one browser, the tab in front
# drawing and the others not (Chromium gives animation frames to the tab in
# front alone). The load of a shared machine changes within seconds, and a
# fresh browser's start takes seconds too, so each page's SECONDS of a round
# are cut into WINDOWS windows, each a round of its own, the three pages'
# windows of a round a fraction of a second apart.
WINDOWS = 5
# Frames a tab draws once brought to the front before its window opens:
# the first come while the tab before it may still be finishing its last.
SETTLE_FRAMES = 30
# The instrument's frame count and callback time, and the browser's clock
# (ms since the epoch, the same for every tab).
READ_COUNTS = """
    const s = window.__zerthavelTest;
    return [s.clears, s.frameMilliseconds, performance.timeOrigin + performance.now()];"""
# How many of the tab's display refreshes fell within each of the windows
# given as [start, end] on the browser's clock.
REFRESHES_WITHIN = """
    const origin = performance.timeOrigin;
    const refreshes = window.__zerthavelTest.refreshes;
    return arguments[0].map(([start, end]) => refreshes.filter(
        t => origin + t > start && origin + t < end).length);"""
# Frames a tab behind may draw during another's window before the
# comparison counts as spoilt: none is expected.
FEWEST_BEHIND = 3

# The browser's own cost of a frame: a 700 x 500 WebGL canvas with the
# page's context attributes (no alpha, no stencil, no multisampling) cleared
# in every animation frame, nothing drawn.
CLEAR_ONLY_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>clear only</title>
<link rel="icon" href="data:,"></head>
<body style="margin: 0"><canvas width="700" height="500"></canvas><script>
  const gl = document.querySelector('canvas').getContext(
      'webgl', {alpha: false, depth: true, stencil: false, antialias: false});
  function frame() {
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
</script></body></html>
"""

# The reference's frames compared with the Linux program's of the same
# numbers, counted from 1: frame n shows the cubes turned by n - 1 degrees.
# Frame 1 is lit from where the program's first size report puts its
# lights, the others from where its steady frames do.
CHECKED_FRAMES = (1, 2, 3, 45, 90, 135, 180)


class DrawnBehind(Exception):
    """A tab behind the one in front drew frames while that one was measured:
    the pages would not have been measured one at a time."""


class OtherPicture(Exception):
    """The reference does not draw the Linux program's picture, or the check
    could not tell if it did not."""


@dataclass(frozen=True)
class SamePicture:
    frames: tuple[int, ...]
    size: tuple[int, int]
    fewest_lit: int  # the fewest lit pixels in one of the program's frames
    worst: picture_check.Comparison  # the least equal of the frames compared
    further: picture_check.Comparison  # the reference one frame further on

    def __str__(self) -> str:
        return (f"Same picture: the WebGL reference's frames {', '.join(map(str, self.frames))} "
                f"and the Linux program's of the same numbers, at {self.size[0]} × "
                f"{self.size[1]}, {self.fewest_lit}+ pixels lit: at worst {self.worst}; "
                f"its frame {self.frames[-1] + 1} against the program's {self.frames[-1]} "
                f"(one degree off): {self.further}.")


def check_picture(build: Build, display: str, reference_dir: Path) -> SamePicture:
    """Reads the reference's frames and the Linux program's; raises
    OtherPicture, saying which frames differ and by how much, unless each
    pair is the same picture and the reference one frame further is not."""
    further_frame = CHECKED_FRAMES[-1] + 1
    with tempfile.TemporaryDirectory(prefix="zerthavel-web-frames-") as out:
        native: dict[int, Picture] = capture(build, display, out, "zerthavel", CHECKED_FRAMES)
    with web_page.opened(reference_dir, capture_frames=CHECKED_FRAMES + (further_frame,)) as page:
        reference = page.pictures(CHECKED_FRAMES + (further_frame,))
    wrong = []
    comparisons = {}
    lit_counts = {n: picture_check.lit_pixels(native[n]) for n in CHECKED_FRAMES}
    for n in CHECKED_FRAMES:
        lit = lit_counts[n]
        if lit < picture_check.FEWEST_LIT:
            raise OtherPicture(f"the Linux program's frame {n} shows only {lit} lit pixels: "
                               "nothing to compare")
        comparisons[n] = picture_check.compare(reference[n], native[n])
        log.info("the reference's frame %d against the program's: %s", n, comparisons[n])
        if not comparisons[n].same_picture:
            wrong.append(f"frame {n}: {comparisons[n]}")
    further = picture_check.compare(reference[further_frame], native[CHECKED_FRAMES[-1]])
    log.info("the reference's frame %d against the program's %d: %s", further_frame,
             CHECKED_FRAMES[-1], further)
    if wrong:
        raise OtherPicture("the WebGL reference does not draw the Linux program's picture "
                           "(at least {:.1f} % of the pixels equal and at most {:.1f} % more "
                           "than one level apart, for each frame):\n  {}".format(
                               100 * picture_check.EQUAL_SHARE,
                               100 * picture_check.MORE_THAN_ONE_LEVEL_SHARE,
                               "\n  ".join(wrong)))
    if further.same_picture:
        raise OtherPicture(f"the reference's frame {further_frame} passes for the Linux "
                           f"program's {CHECKED_FRAMES[-1]} ({further}): the check cannot see "
                           "a cube turned one degree off")
    worst = min(comparisons.values(), key=lambda c: (c.equal_share, -c.far_share))
    return SamePicture(CHECKED_FRAMES, reference[CHECKED_FRAMES[0]][:2],
                       min(lit_counts.values()),
                       worst, further)


def page_sample(page_dir: Path, seconds: float, warm_up: float) -> tuple[float, float, float]:
    """Frames per second, ms in the frame callbacks per frame, and ms from
    the navigation's start to the first frame, the page as it runs."""
    with web_page.opened(page_dir) as page:
        first = page.state("firstFrameAt")
        time.sleep(warm_up)
        f0, ms0, t0 = page.frames(), page.state("frameMilliseconds"), time.monotonic()
        time.sleep(seconds)
        f1, ms1, t1 = page.frames(), page.state("frameMilliseconds"), time.monotonic()
        frames = max(1, f1 - f0)
        return frames / (t1 - t0), (ms1 - ms0) / frames, first


@dataclass(frozen=True)
class Window:
    fps: float
    callback_ms: float  # in the frame callbacks, per frame
    start: float  # on the browser's clock, ms since the epoch
    end: float


@contextlib.contextmanager
def tabs(folders: dict[str, Path]) -> Iterator[tuple[web_page.Page, dict[str, str]]]:
    """The pages of `folders`, each served and opened in a tab of one
    unpaced headless Chromium, with the instrument installed, its first frame
    drawn; yields the browser (as a Page of whichever tab is current) and
    the tabs' handles by name."""
    with contextlib.ExitStack() as stack:
        addresses = {name: stack.enter_context(web_page.served(folder))
                     for name, folder in folders.items()}
        driver = stack.enter_context(web_page.browser(arguments=UNPACED))
        page = web_page.Page(driver)
        handles: dict[str, str] = {}
        for name, address in addresses.items():
            if handles:
                driver.switch_to.new_window("tab")
                # A script to evaluate in new documents is the tab's own:
                # web_page.browser installed the instrument in the first.
                driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                       {"source": web_page.instrument_source()})
            driver.get(address)
            page.wait_for_frames(1)
            handles[name] = driver.current_window_handle
        yield page, handles


def window(page: web_page.Page, handle: str, seconds: float) -> Window:
    """The tab of `handle` brought to the front and, once it draws again,
    its frames counted for `seconds`."""
    page.driver.switch_to.window(handle)
    page.wait_for_more_frames(SETTLE_FRAMES)
    f0, ms0, t0 = page.js(READ_COUNTS)
    time.sleep(seconds)
    f1, ms1, t1 = page.js(READ_COUNTS)
    frames = max(1, f1 - f0)
    return Window(1000 * frames / (t1 - t0), (ms1 - ms0) / frames, t0, t1)


def check_behind(page: web_page.Page, handles: dict[str, str],
                 windows: dict[str, list[Window]]) -> None:
    """Raises DrawnBehind if a tab drew frames during another's window."""
    for name, handle in handles.items():
        others = [(other, w) for other, ws in windows.items() if other != name for w in ws]
        page.driver.switch_to.window(handle)
        drawn = page.js(REFRESHES_WITHIN, [[w.start, w.end] for _other, w in others])
        worst = max(range(len(others)), key=lambda i: drawn[i])
        log.info("%s drew %d frames in all behind the others' %d windows", name, sum(drawn),
                 len(others))
        if drawn[worst] >= FEWEST_BEHIND:
            raise DrawnBehind(f"{name}, in a tab behind, drew {drawn[worst]} frames while "
                              f"{others[worst][0]} was measured in front "
                              f"({sum(drawn)} in all behind the others' windows)")


def unpaced_rounds(folders: dict[str, Path], rounds: int,
                   seconds: float, warm_up: float) -> dict[str, list[Window]]:
    """Each page's windows of `seconds`, `rounds` rounds of the pages in turn,
    in an order that starts one further along each round, after `warm_up`
    seconds of each."""
    names = list(folders)
    windows: dict[str, list[Window]] = {name: [] for name in names}
    with tabs(folders) as (page, handles):
        for name in names:
            window(page, handles[name], warm_up)
        for round_ in range(rounds):
            if round_ % WINDOWS == 0:
                log.info("unpaced, tabs of one browser: rounds %d-%d of %d", round_ + 1,
                         min(rounds, round_ + WINDOWS), rounds)
            start = round_ % len(names)
            for name in names[start:] + names[:start]:
                windows[name].append(window(page, handles[name], seconds))
        check_behind(page, handles, windows)
    return windows


def spread(values: Sequence[float], digits: int) -> str:
    return (f"{statistics.median(values):.{digits}f} "
            f"({min(values):.{digits}f}–{max(values):.{digits}f})")


def served_folders(top: Path) -> tuple[Path, Path]:
    """The reference's folder and the clear-only page's, made under `top`."""
    reference, clear = top / "reference", top / "clear-only"
    reference.mkdir()
    clear.mkdir()
    shutil.copyfile(REFERENCE_PAGE, reference / "index.html")
    shutil.copyfile(REFERENCE_SCRIPT, reference / REFERENCE_SCRIPT.name)
    (clear / "index.html").write_text(CLEAR_ONLY_PAGE)
    return reference, clear


def main() -> None:
    parser = argparse.ArgumentParser(prog="python3 -m bench.web_fps",
                                     description=(__doc__ or "").splitlines()[0])
    parser.add_argument("build_dir", type=Path)
    parser.add_argument("page_dir", type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=float, default=3.0)
    parser.add_argument("--check-picture", action="store_true",
                        help="only check that the WebGL reference draws the program's picture")
    arguments = parser.parse_args()
    logging.basicConfig(level=logging.INFO, format="web_fps: %(message)s", stream=sys.stderr)
    build = Build(arguments.build_dir.resolve())
    native_fps: list[float] = []
    native_ms: list[float] = []
    page_fps: list[float] = []
    page_ms: list[float] = []
    first_ms: list[float] = []
    with xvfb(1024, 768) as display, \
            tempfile.TemporaryDirectory(prefix="zerthavel-web-bench-") as top:
        reference, clear = served_folders(Path(top))
        folders = {"page": arguments.page_dir, "WebGL reference": reference, "clear only": clear}
        log.info("the same picture: the WebGL reference against the Linux program")
        try:
            picture = check_picture(build, display, reference)
        except OtherPicture as failure:
            log.error("%s", failure)
            sys.exit(1)
        if arguments.check_picture:
            print(picture)
            return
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
        tab_rounds = WINDOWS * arguments.rounds
        tab_seconds = arguments.seconds / WINDOWS
        try:
            windows = unpaced_rounds(folders, tab_rounds, tab_seconds, 1.0)
        except DrawnBehind as failure:
            log.error("%s", failure)
            sys.exit(1)
    unpaced = {name: ([w.fps for w in windows[name]], [w.callback_ms for w in windows[name]])
               for name in folders}
    print(picture)
    print()
    print(f"| 700 × 500, {arguments.rounds} rounds of {arguments.seconds:g} s; unpaced: tabs "
          f"of one browser, {tab_rounds} rounds of {tab_seconds:g} s | frames/s "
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
    # The page's against each of the others, then the part of the page's
    # cost above clear-only that drawing this picture costs at the least.
    for name, other, bold in (("page", "WebGL reference", "**"), ("page", "clear only", "**"),
                              ("WebGL reference", "clear only", "")):
        pairs = list(zip(unpaced[name][0], unpaced[other][0]))
        ratios = [a / b for a, b in pairs]
        more_ms = [1000 / a - 1000 / b for a, b in pairs]
        print(f"| {bold}{name} / {other}{bold}, frames/s (unpaced, round by round) "
              f"| {bold}{spread(ratios, 3)}{bold} | {spread(more_ms, 3)} more a frame |")
    print(f"\nFrom the navigation's start to the page's first frame: {spread(first_ms, 0)} ms.")


if __name__ == "__main__":
    main()
