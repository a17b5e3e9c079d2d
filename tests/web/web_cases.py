#!/usr/bin/env python3
"""The page's cases, one per run, as ctest runs them (tests/web/CMakeLists.txt):

    web_cases.py --page BUILD_WEB_DIR [--build LINUX_BUILD_DIR] CASE

Each case opens the page afresh in headless Chromium and ends with nothing
on the browser's console. The picture cases also run the Linux program of
LINUX_BUILD_DIR on a private Xvfb, with the frame capture preloaded,
for its frames of the same numbers. --list prints the cases."""

import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "drivers"))

import picture_check  # noqa: E402
import web_page  # noqa: E402
from web_page import KEYS  # noqa: E402

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_console_empty(page):
    entries = page.console()
    check(not entries, "the console shows:\n" + "\n".join(
        f"  {e.get('level')}: {e.get('message')}" for e in entries))


def expect_window(page):
    c = page.canvas()
    check(not c["fullScreen"], "still full screen")
    check((c["x"], c["y"], c["width"], c["height"]) == (0, 0, 700, 500),
          f"canvas at {c['x']},{c['y']}, {c['width']} x {c['height']}: not 700 x 500 at the top left")
    check((c["bufferWidth"], c["bufferHeight"]) == (700, 500),
          f"drawing buffer {c['bufferWidth']} x {c['bufferHeight']}")
    check(c["viewport"] == [0, 0, 700, 500], f"GL viewport {c['viewport']}")


def is_window(page):
    c = page.canvas()
    return not c["fullScreen"] and (c["width"], c["height"], c["bufferWidth"]) == (700, 500, 700)


def fills_screen(c):
    return (c["fullScreen"] and (c["x"], c["y"]) == (0, 0)
            and (c["width"], c["height"]) == (c["pageWidth"], c["pageHeight"])
            and (c["bufferWidth"], c["bufferHeight"]) == (c["pageWidth"], c["pageHeight"])
            and c["viewport"] == [0, 0, c["pageWidth"], c["pageHeight"]])


def expect_full_screen(page):
    c = page.canvas()
    check(c["fullScreen"], "not full screen")
    # The screen as the page sees it in full screen is its viewport.
    check(fills_screen(c), f"full screen, but the canvas does not fill it: {c}")
    check((c["width"], c["height"]) != (700, 500), "full screen at the window's size")


def enter_full_screen(page):
    page.press(KEYS["Up"])
    page.wait(lambda: fills_screen(page.canvas()), "the canvas to fill the screen")
    # Frames go on in full screen.
    page.wait_for_more_frames(3)


def settle(page, condition, what):
    """Waits until `condition` holds, and still holds 30 frames later, with no
    change of full screen in between: whatever the keys asked for has been
    carried out."""
    page.wait_for_more_frames(30)
    page.wait(condition, what)
    changes = page.state("fullScreenChanges")
    page.wait_for_more_frames(30)
    check(condition(), f"no longer {what} 30 frames later")
    check(page.state("fullScreenChanges") == changes, "full screen still changing")


@case
def TitleIsZerthavel(page):
    """The page's title is the program's window title, Zerthavel."""
    check(page.driver.title == "Zerthavel", f"title {page.driver.title!r}")


@case
def CanvasIs700x500AtTopLeft(page):
    """The canvas, the program's window, is 700 x 500 at the page's top-left corner, its
    drawing buffer and GL viewport too."""
    expect_window(page)


@case
def UpFillsTheScreenKeepingProportions(page):
    """Up: full screen; the canvas fills the screen, its drawing buffer and viewport at the
    screen's size (so the picture keeps its proportions); frames go on."""
    enter_full_screen(page)
    expect_full_screen(page)


@case
def SecondUpChangesNothing(page):
    """Up again in full screen: no change of size or of full screen for 30 frames."""
    enter_full_screen(page)
    before = page.canvas()
    changes = page.state("fullScreenChanges")
    page.press(KEYS["Up"])
    page.wait_for_more_frames(30)
    check(page.canvas() == before, f"second Up changed {before} to {page.canvas()}")
    check(page.state("fullScreenChanges") == changes, "second Up left or re-entered full screen")
    expect_full_screen(page)


@case
def DownReturnsTo700x500(page):
    """Down from full screen: back to 700 x 500 at the top-left corner; frames go on."""
    enter_full_screen(page)
    page.press(KEYS["Down"])
    page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
    expect_window(page)
    page.wait_for_more_frames(3)


@case
def UpThenDownAtOnceEndsAt700x500(page):
    """Up and Down in one burst: the last key wins, the canvas ends at 700 x 500 and stays
    there."""
    page.press_together(KEYS["Up"], KEYS["Down"])
    settle(page, lambda: is_window(page), "at 700 x 500")
    expect_window(page)


@case
def DownThenUpAtOnceEndsFullScreen(page):
    """Down and Up in one burst from full screen: the last key wins, full screen, and it
    stays."""
    enter_full_screen(page)
    page.press_together(KEYS["Down"], KEYS["Up"])
    settle(page, lambda: fills_screen(page.canvas()), "full screen")
    expect_full_screen(page)


def esc_ends_the_program(page, held):
    enter_full_screen(page)
    page.press(KEYS["Esc"], held=[KEYS[m] for m in held])
    page.wait(lambda: page.exit_status() is not None, "the page to say the program ended")
    check(page.exit_status() == "0", f"exit status {page.exit_status()}")
    check("ended" in page.status_text() and "0" in page.status_text(),
          f"the page says {page.status_text()!r}")
    page.wait(lambda: not page.full_screen(), "full screen to be left")
    frames = page.frames()
    refreshes = page.state("refreshes.length")
    page.wait(lambda: page.state("refreshes.length") >= refreshes + 60, "60 display refreshes")
    check(page.frames() == frames, f"{page.frames() - frames} frames after the end")


@case
def EscEndsTheProgram(page):
    """Esc in full screen: the page says the program ended with status 0, full screen is
    left, no frame follows in 60 refreshes."""
    esc_ends_the_program(page, [])


@case
def ShiftEscEndsTheProgram(page):
    """The same with Shift held."""
    esc_ends_the_program(page, ["Shift"])


@case
def CtrlEscEndsTheProgram(page):
    """The same with Ctrl held."""
    esc_ends_the_program(page, ["Ctrl"])


@case
def AltEscEndsTheProgram(page):
    """The same with Alt held."""
    esc_ends_the_program(page, ["Alt"])


@case
def ShiftCtrlAltMetaEscEndsTheProgram(page):
    """The same with Shift, Ctrl, Alt and Meta held."""
    esc_ends_the_program(page, ["Shift", "Ctrl", "Alt", "Meta"])


@case
def WholeSessionLogsNothing(page):
    """Frames, Up, Down and Esc: nothing on the console (which every case reads
    at its end) through everything a user can do."""
    page.wait_for_more_frames(10)
    enter_full_screen(page)
    page.press(KEYS["Down"])
    page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
    page.press(KEYS["Esc"])
    page.wait(lambda: page.exit_status() is not None, "the page to say the program ended")


@case
def OneFramePerDisplayRefresh(page):
    """Exactly one frame in each of at least 100 display refreshes from the first frame on,
    none outside a refresh."""
    page.wait(lambda: page.state("refreshes.length") >= 150, "150 display refreshes")
    per_refresh = page.js("""
        const s = window.__zerthavelTest;
        const counts = s.framesPerRefresh(0);
        const first = counts.findIndex(n => n > 0);
        // The last refresh may not have reached the program's callback yet.
        return counts.slice(first, counts.length - 1);""")
    check(len(per_refresh) >= 100, f"only {len(per_refresh)} refreshes since the first frame")
    wrong = [(i, n) for i, n in enumerate(per_refresh) if n != 1]
    check(not wrong, f"refreshes (counted from the first frame's) with other than one frame: "
          f"{wrong[:20]}")
    outside = page.state("clearsOutsideRefresh")
    check(outside == 0, f"{outside} frames drawn outside any display refresh")


@case
def HiddenTabDrawsNothing(page):
    """While another tab is shown for 60 of its refreshes, the hidden page draws no frame;
    it draws again once shown."""
    driver = page.driver
    shown = driver.current_window_handle
    driver.switch_to.new_window("tab")
    # The other tab's own refreshes show time passing while ours is hidden.
    driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        let n = 0;
        function tick() { if (++n >= 60) done(); else requestAnimationFrame(tick); }
        requestAnimationFrame(tick);""")
    driver.switch_to.window(shown)
    page.wait(lambda: page.js("return document.visibilityState;") == "visible",
              "the page to be shown again")
    page.wait_for_more_frames(3)
    changes = page.state("visibility")
    states = [c["state"] for c in changes]
    check(states[:2] == ["hidden", "visible"], f"visibility changes: {states}")
    drawn = changes[1]["clears"] - changes[0]["clears"]
    check(drawn == 0, f"{drawn} frames drawn while hidden")


# The frames compared with the Linux program's: the first (the lights placed
# under the camera of the first size report), the next two, and a turn of
# 45 degrees at a time to half a turn.
PICTURE_FRAMES = (1, 2, 3, 45, 90, 135, 180)


def native_frames(build_dir, frames, folder):
    """The Linux program's frames, through the preloaded frame capture."""
    from frame_capture import capture
    from processes import Build, xvfb
    with tempfile.TemporaryDirectory(prefix=folder + "-") as out:
        with xvfb(1024, 768) as display:
            return capture(Build(os.path.abspath(build_dir)), display, out,
                                        "zerthavel", tuple(frames))


def web_and_native(page, build_dir, native_offset):
    web = page.pictures(list(PICTURE_FRAMES))
    native = native_frames(build_dir, [n + native_offset for n in PICTURE_FRAMES],
                           "zerthavel-native-frames")
    for n in PICTURE_FRAMES:
        lit = picture_check.lit_pixels(web[n])
        check(lit >= picture_check.FEWEST_LIT, f"the page's frame {n} lights only {lit} pixels")
    return web, native


@case
def FramesMatchTheNativeProgram(page, build_dir):
    """Frames 1, 2, 3, 45, 90, 135 and 180 against the Linux program's of the same numbers:
    each at least 99.8 % of pixels equal, at most 0.1 % more than one level apart, at least
    10,000 pixels lit."""
    web, native = web_and_native(page, build_dir, 0)
    failures = []
    for n in PICTURE_FRAMES:
        result = picture_check.compare(web[n], native[n])
        print(f"frame {n}: {result}")
        if not result.same_picture:
            failures.append(f"frame {n}: {result}")
    check(not failures, "frames unlike the Linux program's:\n  " + "\n  ".join(failures))


@case
def NativeFrameOneDegreeFurtherDiffers(page, build_dir):
    """The same frames against the Linux program's frames one further (one degree more) all
    fail that check."""
    web, native = web_and_native(page, build_dir, 1)
    alike = []
    for n in PICTURE_FRAMES:
        result = picture_check.compare(web[n], native[n + 1])
        print(f"frame {n} against the Linux program's {n + 1}: {result}")
        if result.same_picture:
            alike.append(f"frame {n}: {result}")
    check(not alike, "the check takes a frame for the next one:\n  " + "\n  ".join(alike))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--page", help="the built page's folder (index.html)")
    parser.add_argument("--build", help="the Linux build tree, for the picture cases")
    parser.add_argument("--list", action="store_true", help="print the cases' names")
    parser.add_argument("--describe", action="store_true",
                        help="print each case's name and what it checks")
    parser.add_argument("case", nargs="?", choices=sorted(CASES))
    arguments = parser.parse_args()
    if arguments.list:
        print("\n".join(CASES))
        return 0
    if arguments.case is None and arguments.describe:
        for name, function in CASES.items():
            print(f"{name}\t{' '.join(function.__doc__.split())}")
        return 0
    if not arguments.case or not arguments.page:
        parser.error("give --page and a case")
    function = CASES[arguments.case]
    pictures = arguments.case in ("FramesMatchTheNativeProgram",
                                  "NativeFrameOneDegreeFurtherDiffers")
    if pictures and not arguments.build:
        parser.error("the picture cases need --build")
    capture = PICTURE_FRAMES if pictures else ()
    with web_page.opened(arguments.page, capture_frames=capture) as page:
        if pictures:
            function(page, arguments.build)
        else:
            function(page)
        expect_console_empty(page)
    print(f"{arguments.case}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
