"""The page's cases, as pytest runs them: ctest runs one case in one engine
a test (tests/web/CMakeLists.txt), by its node id,

    python3 -m pytest 'tests/web/web_cases.py::WebCases::CASE[ENGINE]' \
        --page BUILD_WEB_DIR [--build LINUX_BUILD_DIR] [--artifacts DIR]

(a case of a table: `...::TABLE[ENGINE-CASE]`). Each case (a method of
WebCases named in CamelCase, pytest.ini) opens the page afresh
in a browser of the engine (chromium, webkit or gecko; engines.py) and ends
with nothing on the browser's console; the failure case opens it in browsers
of its own, broken in one way each. The picture cases also run the Linux
program of LINUX_BUILD_DIR on a private Xvfb, with the frame capture
preloaded, for its frames of the same numbers. The engines, the page and
what a failing case leaves are conftest.py's fixtures."""

from __future__ import annotations

import tempfile
from pathlib import Path
from typing import TYPE_CHECKING, Any, Callable, Optional, Sequence

import pytest
from selenium.webdriver.support.ui import WebDriverWait

import engines
from instruments import key_bindings, picture_check, web_page
from instruments.web_page import KEYS

if TYPE_CHECKING:
    from conftest import Evidence, Run

Canvas = dict[str, Any]
Picture = tuple[int, int, bytes]


def display_pixels(c: Canvas) -> tuple[int, int]:
    """The display's pixels under the canvas: its CSS size times the ratio."""
    return round(c["width"] * c["ratio"]), round(c["height"] * c["ratio"])


def buffer_is_crisp(c: Canvas) -> bool:
    """The drawing buffer and the GL viewport cover the display's pixels."""
    width, height = display_pixels(c)
    return ((c["bufferWidth"], c["bufferHeight"]) == (width, height)
            and c["viewport"] == [0, 0, width, height])


def is_window(page: web_page.Page) -> bool:
    c = page.canvas()
    return not c["fullScreen"] and (c["width"], c["height"]) == (700, 500) and buffer_is_crisp(c)


def fills_screen(c: Canvas) -> bool:
    return bool(c["fullScreen"] and (c["x"], c["y"]) == (0, 0)
                and (c["width"], c["height"]) == (c["pageWidth"], c["pageHeight"])
                and buffer_is_crisp(c))


def ended_in_view(page: web_page.Page) -> bool:
    """Out of full screen, the canvas at 700 x 500 CSS pixels at the top left,
    and the end line in view, nothing to scroll."""
    return bool(page.js("""
        const c = document.querySelector('canvas').getBoundingClientRect();
        const s = document.getElementById('status').getBoundingClientRect();
        const root = document.documentElement;
        return document.fullscreenElement === null && c.left == 0 && c.top == 0
            && c.width == 700 && c.height == 500 && s.bottom <= innerHeight
            && root.scrollWidth <= innerWidth && root.scrollHeight <= innerHeight;"""))


# The frames compared with the Linux program's: the first (the lights placed
# under the camera of the first size report), the next two, and a turn of
# 45 degrees at a time to half a turn.
PICTURE_FRAMES = (1, 2, 3, 45, 90, 135, 180)


def native_frames(build_dir: Path, frames: Sequence[int], folder: str) -> dict[int, Picture]:
    """The Linux program's frames, through the preloaded frame capture."""
    from instruments.frame_capture import capture
    from instruments.processes import Build, xvfb
    with tempfile.TemporaryDirectory(prefix=folder + "-") as out:
        with xvfb(1024, 768) as display:
            frames_read: dict[int, Picture] = capture(
                Build(str(build_dir.resolve())), display, out, "zerthavel", tuple(frames))
            return frames_read


def metrics(page: web_page.Page, width: int, height: int, ratio: float,
            **phone: Any) -> None:
    """The browser's viewport and device pixel ratio, as another screen or
    zoom would make them; `phone` adds a phone's settings (turn_phone)."""
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False, **phone})


def turn_phone(page: web_page.Page, width: int, height: int) -> None:
    """The phone's screen as it is turned: upright when taller than wide."""
    upright = height > width
    metrics(page, width, height, web_page.Phone.RATIO, mobile=True, screenOrientation={
        "type": "portraitPrimary" if upright else "landscapePrimary",
        "angle": 0 if upright else 90})


TAP_USAGE = "Tap: full screen. Tap again: back."
# The status line as the build makes it from the key table.
KEY_USAGE = key_bindings.usage(key_bindings.read())


def unfitted(page: web_page.Page, width: int, height: int) -> Optional[str]:
    """What keeps the canvas from being the program's window on a screen of
    `width` x `height` CSS pixels smaller than it, if anything: it must be
    out of full screen at the top left, of the window's 7 : 5 to a pixel,
    the largest such that the status line under it stays on the screen (as
    wide as the screen, or the status line at its bottom), its drawing
    buffer and GL viewport the display's pixels, and the page unscrollable."""
    c = page.canvas()
    layout = page.js("""
        const s = document.getElementById('status');
        const root = document.documentElement;
        return {statusBottom: s.getBoundingClientRect().bottom
                    + parseFloat(getComputedStyle(s).marginBottom),
                scrollWidth: root.scrollWidth, scrollHeight: root.scrollHeight};""")
    w, h = c["width"], c["height"]
    wrong = []
    if c["fullScreen"] or (c["x"], c["y"]) != (0, 0):
        wrong.append("not out of full screen at the top left")
    if abs(w * 5 - h * 7) >= 7:
        wrong.append("not in the window's proportions")
    if w > width or layout["statusBottom"] > height + 0.5:
        wrong.append("larger than the screen")
    if w < width - 1 and layout["statusBottom"] < height - 1.5:
        wrong.append("smaller than the screen allows")
    if layout["scrollWidth"] > width or layout["scrollHeight"] > height:
        wrong.append(f"the page scrolls: {layout['scrollWidth']} x {layout['scrollHeight']}")
    if not buffer_is_crisp(c):
        wrong.append(f"the drawing buffer or viewport not the display's {display_pixels(c)}")
    return "; ".join(wrong) + f": {c}, {layout}" if wrong else None


# Two keys in one burst, as fast as the browser delivers input: the case,
# whether it starts in full screen, the keys, and the end (the last key
# wins, and stays).
BURSTS = (
    ("UpThenDownAtOnceEndsAt700x500", False, ("Up", "Down"), "window",
     "Up and Down in one burst: the last key wins, the canvas ends at 700 x 500 and stays "
     "there."),
    ("DownThenUpAtOnceEndsFullScreen", True, ("Down", "Up"), "full screen",
     "Down and Up in one burst from full screen: the last key wins, full screen, and it "
     "stays."),
    ("UpThenEscAtOnceEndsAt700x500", False, ("Up", "Esc"), "ended",
     "Up and Esc in one burst, the full-screen request still in flight when the program "
     "ends: the same end as Esc's, at 700 x 500 out of full screen."),
)

# Esc in full screen, with the modifiers held: the program ends all the same.
ESC_HELD = (
    ("EscEndsTheProgram", (),
     "Esc in full screen: the page says the program ended with status 0, full screen is "
     "left, the canvas is back at 700 x 500 with the end line in view, no frame follows in 60 "
     "refreshes."),
    ("ShiftEscEndsTheProgram", ("Shift",), "The same with Shift held."),
    ("CtrlEscEndsTheProgram", ("Ctrl",), "The same with Ctrl held."),
    ("AltEscEndsTheProgram", ("Alt",), "The same with Alt held."),
    ("ShiftCtrlAltMetaEscEndsTheProgram", ("Shift", "Ctrl", "Alt", "Meta"),
     "The same with Shift, Ctrl, Alt and Meta held."),
)

# The page's frames against the Linux program's frames of the same numbers,
# and one further (one degree more): the first alike, the second not.
NATIVE_COMPARISONS = (
    ("FramesMatchTheNativeProgram", 0, True,
     "Frames 1, 2, 3, 45, 90, 135 and 180 against the Linux program's of the same numbers: "
     "each at least 99.8 % of pixels equal, at most 0.1 % more than one level apart, at "
     "least 10,000 pixels lit."),
    ("NativeFrameOneDegreeFurtherDiffers", 1, False,
     "The same frames against the Linux program's frames one further (one degree more) all "
     "fail that check."),
)


def rows(table: Sequence[tuple[Any, ...]]) -> list[Any]:
    """A table's rows as pytest's parameters, each named by its first column
    (the case's name) and told by its last (what it checks)."""
    return [pytest.param(*row[1:-1], id=row[0]) for row in table]


class WebCases:
    """The page's cases: each method named in CamelCase is a case, one ctest
    test per engine (a table's, one per row and engine)."""

    # What the cases expect of the page.

    def expect_window(self, page: web_page.Page) -> None:
        c = page.canvas()
        assert not c["fullScreen"], "still full screen"
        assert (c["x"], c["y"], c["width"], c["height"]) == (0, 0, 700, 500), \
            "the canvas is not 700 x 500 at the top left"
        assert buffer_is_crisp(c), (f"drawing buffer {c['bufferWidth']} x "
                                    f"{c['bufferHeight']}, GL viewport {c['viewport']}, at device "
                                    f"pixel ratio {c['ratio']}: not the display's "
                                    f"{display_pixels(c)}")

    def expect_full_screen(self, page: web_page.Page) -> None:
        c = page.canvas()
        assert c["fullScreen"], "not full screen"
        # The screen as the page sees it in full screen is its viewport.
        assert fills_screen(c), f"full screen, but the canvas does not fill it: {c}"
        assert (c["width"], c["height"]) != (700, 500), "full screen at the window's size"

    def enter_full_screen(self, page: web_page.Page) -> None:
        page.press(KEYS["Up"])
        page.wait(lambda: fills_screen(page.canvas()), "the canvas to fill the screen")
        # Frames go on in full screen.
        page.wait_for_more_frames(3)

    def settle(self, page: web_page.Page, condition: Callable[[], bool], what: str) -> None:
        """Waits until `condition` holds, and still holds 30 frames later, with
        no change of full screen in between: whatever the keys asked for has
        been carried out."""
        page.wait_for_more_frames(30)
        page.wait(condition, what)
        changes = page.state("fullScreenChanges")
        page.wait_for_more_frames(30)
        assert condition(), f"no longer {what} 30 frames later"
        assert page.state("fullScreenChanges") == changes, "full screen still changing"

    def expect_ended(self, page: web_page.Page) -> None:
        """The page says the program ended with status 0, full screen left,
        the canvas back at 700 x 500 with the end line in view; no frame
        follows in 60 refreshes, and nothing changes."""
        page.wait(lambda: page.exit_status() is not None, "the page to say the program ended")
        assert page.exit_status() == "0", "exit status"
        assert "ended" in page.status_text() and "0" in page.status_text(), \
            f"the page says {page.status_text()!r}"
        page.wait(lambda: ended_in_view(page),
                  "full screen left, the canvas at 700 x 500 and the end line in view")
        frames = page.frames()
        page.wait_for_refreshes(60)
        assert page.frames() == frames, "frames after the end"
        assert ended_in_view(page), (f"60 refreshes after the end, not at 700 x 500 or "
                                     f"the end line out of view: {page.canvas()}")

    def picture_of_next_frames(self, page: web_page.Page, after: int) -> tuple[int, Picture]:
        """The page's frame `after` frames on from now, read as it is drawn."""
        # Counted and asked for in one call: between two calls the page may
        # draw past the frame wanted, and it would never be read.
        n = page.js("const t = window.__zerthavelTest;"
                    "const n = t.clears + arguments[0]; t.wanted.add(n); return n;", after)
        return n, page.pictures([n])[n]

    def expect_lit(self, picture: Picture, what: str) -> None:
        lit = picture_check.lit_pixels(picture)
        assert lit >= picture_check.FEWEST_LIT, f"{what} lights only {lit} pixels"

    # The cases.

    def TitleIsZerthavel(self, page: engines.EnginePage) -> None:
        """The page's title is the program's window title, Zerthavel."""
        assert page.driver.title == "Zerthavel"

    def CanvasIs700x500AtTopLeft(self, page: engines.EnginePage) -> None:
        """The canvas, the program's window, is 700 x 500 at the page's top-left corner, its
        drawing buffer and GL viewport too."""
        self.expect_window(page)

    def UpFillsTheScreenKeepingProportions(self, page: engines.EnginePage) -> None:
        """Up: full screen; the canvas fills the screen, its drawing buffer and viewport at the
        screen's size (so the picture keeps its proportions); frames go on."""
        self.enter_full_screen(page)
        self.expect_full_screen(page)

    def SecondUpChangesNothing(self, page: engines.EnginePage) -> None:
        """Up again in full screen: no change of size or of full screen for 30 frames."""
        self.enter_full_screen(page)
        before = page.canvas()
        changes = page.state("fullScreenChanges")
        page.press(KEYS["Up"])
        page.wait_for_more_frames(30)
        assert page.canvas() == before, "the second Up changed the canvas"
        assert page.state("fullScreenChanges") == changes, \
            "the second Up left or re-entered full screen"
        self.expect_full_screen(page)

    def DownReturnsTo700x500(self, page: engines.EnginePage) -> None:
        """Down from full screen: back to 700 x 500 at the top-left corner; frames go on."""
        self.enter_full_screen(page)
        page.press(KEYS["Down"])
        page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
        self.expect_window(page)
        page.wait_for_more_frames(3)

    @pytest.mark.parametrize("from_full_screen, keys, end", rows(BURSTS))
    def TwoKeysAtOnce(self, page: engines.EnginePage, from_full_screen: bool,
                      keys: tuple[str, str], end: str) -> None:
        """Two keys in one burst (BURSTS): the last wins, and stays."""
        if from_full_screen:
            self.enter_full_screen(page)
        page.press_together(KEYS[keys[0]], KEYS[keys[1]])
        if end == "window":
            self.settle(page, lambda: is_window(page), "at 700 x 500")
            self.expect_window(page)
        elif end == "full screen":
            self.settle(page, lambda: fills_screen(page.canvas()), "full screen")
            self.expect_full_screen(page)
        else:
            self.expect_ended(page)

    @pytest.mark.needs("keyboard-lock")
    @pytest.mark.parametrize("held", rows(ESC_HELD))
    def EscEnds(self, page: engines.EnginePage, held: Sequence[str]) -> None:
        """Esc in full screen, with the modifiers of ESC_HELD held: the program ends."""
        self.enter_full_screen(page)
        page.press(KEYS["Esc"], held=[KEYS[m] for m in held])
        self.expect_ended(page)

    def WholeSessionLogsNothing(self, page: engines.EnginePage) -> None:
        """Frames, Up, Down and Esc: nothing on the console (which every case reads
        at its end) through everything a user can do."""
        page.wait_for_more_frames(10)
        self.enter_full_screen(page)
        page.press(KEYS["Down"])
        page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
        page.press(KEYS["Esc"])
        page.wait(lambda: page.exit_status() is not None, "the page to say the program ended")

    def OneFramePerDisplayRefresh(self, page: engines.EnginePage) -> None:
        """Exactly one frame in each of at least 100 display refreshes from the first frame on,
        none outside a refresh."""
        page.wait(lambda: page.state("refreshes.length") >= 150, "150 display refreshes")
        per_refresh = page.js("""
            const s = window.__zerthavelTest;
            const counts = s.framesPerRefresh(0);
            const first = counts.findIndex(n => n > 0);
            // The last refresh may not have reached the program's callback yet.
            return counts.slice(first, counts.length - 1);""")
        assert len(per_refresh) >= 100, "refreshes since the first frame"
        wrong = [(i, n) for i, n in enumerate(per_refresh) if n != 1]
        assert not wrong, (f"refreshes (counted from the first frame's) with other than "
                           f"one frame: {wrong[:20]}")
        assert page.state("clearsOutsideRefresh") == 0, "frames drawn outside any display refresh"

    @pytest.mark.needs("page-hidden-by-a-tab")
    def HiddenTabDrawsNothing(self, page: engines.EnginePage) -> None:
        """While another tab is shown for 60 of its refreshes, the hidden page draws no frame;
        it draws again once shown."""
        shown = page.new_tab()
        # The other tab's own refreshes show time passing while ours is hidden.
        page.js("""
            window.__refreshes = 0;
            (function tick() {
              if (++window.__refreshes < 60) requestAnimationFrame(tick);
            })();""")
        WebDriverWait(page.driver, web_page.PATIENCE, poll_frequency=0.02).until(
            lambda _driver: page.js("return window.__refreshes >= 60;"),
            "the other tab's 60 refreshes")
        page.show_tab(shown)
        page.wait(lambda: page.js("return document.visibilityState;") == "visible",
                  "the page to be shown again")
        page.wait_for_more_frames(3)
        changes = page.state("visibility")
        states = [c["state"] for c in changes]
        assert states[:2] == ["hidden", "visible"], f"visibility changes: {states}"
        assert (changes[1]["clears"] - changes[0]["clears"]) == 0, "frames drawn while hidden"

    def BrowserKeysStayTheBrowsers(self, page: engines.EnginePage) -> None:
        """Of Down, Left, Right, Space, Page Up, Page Down, Home, End (the program's keys and
        the page's scrolling keys), Shift+Space, F1-F12, Tab, Backspace, Enter, Shift+Tab,
        Ctrl+S, Ctrl+Space, Ctrl+Down, Alt+Left, Alt+Page Down and Meta+A, the page prevents
        the default of exactly the first nine; frames go on at 700 x 500, the page
        unscrolled."""
        # Read last, in the window's bubbling phase, after the page's own
        # listener; the default is then prevented here so that the browser
        # does not act on the keys (reload, leave the page) in the middle of
        # the case.
        page.js("""
            window.__keysSeen = [];
            window.addEventListener('keydown', function (event) {
              if (['Shift', 'Control', 'Alt', 'Meta'].includes(event.key)) return;
              window.__keysSeen.push(event.defaultPrevented);
              event.preventDefault();
            });""")
        for held, key, _taken in KEY_TABLE:
            page.press(KEYS.get(key, key), held=[KEYS[m] for m in held])
        page.wait(lambda: page.js("return window.__keysSeen.length;") >= len(KEY_TABLE),
                  f"the page to see {len(KEY_TABLE)} keys")
        seen = page.js("return window.__keysSeen;")
        wrong = [f"{'+'.join(held + (key,))}: {'taken' if prevented else 'left to the browser'}"
                 for (held, key, taken), prevented in zip(KEY_TABLE, seen) if prevented != taken]
        assert len(seen) == len(KEY_TABLE), "keys seen"
        assert not wrong, "keys the page treats wrongly:\n  " + "\n  ".join(wrong)
        page.wait_for_more_frames(3)
        self.expect_window(page)
        assert page.js("return window.scrollX + window.scrollY;") == 0, "the page scrolled"

    def EachFailureIsSaidInThePage(self, engine: engines.Engine, evidence: Evidence,
                                   run: Run) -> None:
        """No WebGL, the page opened as a file, a shader that does not compile, shaders that do
        not link, a WebAssembly file cut short, an error in a frame, and a refused full screen:
        each puts its own sentence in the page's status line, in place of the usage (the
        file's with the command that serves its folder); after a refused full screen frames go
        on at 700 x 500."""
        folder = run.page_dir.resolve()
        failures = []
        groups: dict[bool, list[tuple[int, Failure]]] = {}
        not_run = []
        for index, row in enumerate(FAILURES):
            lacking = [n for n in FAILURE_NEEDS.get(row[0], ())
                       if n not in engines.ENGINE_HAS[engine.name]]
            if lacking:
                not_run.append(f"{row[0]} ({'; '.join(engines.NEEDS[n] for n in lacking)})")
            else:
                groups.setdefault(row[1], []).append((index, row))
        # Chromium installs the instrument itself, before the page's scripts.
        instrument = ("" if engine.name == "chromium" else
                      engines.CONSOLE_PROBE + web_page.instrument_source())
        handler = engines.instrumented_handler(
            instrument, [], BrokenPageHandler,
            lambda request: breaker(request.variant()))
        with web_page.served(str(folder), handler) as address:
            root = address.rsplit("/", 1)[0]
            for webgl, rows in groups.items():
                with engine.browser(webgl=webgl) as driver:
                    page = engine.page_class(driver, engine)
                    evidence.page = page
                    for index, (name, _webgl, source, broken, keys, kind, words) in rows:
                        if source == "file":
                            driver.get((folder / "index.html").as_uri())
                        elif broken:
                            driver.get(f"{root}/break-{index}/index.html")
                        elif source == "http":
                            driver.get(address)
                        else:
                            driver.get(f"{root}/{source}/index.html")
                        failure = self.failure_said(page, name, keys, kind, words, folder)
                        if failure:
                            failures.append(failure)
                            evidence.leave(failure, name)
                    evidence.page = None
        assert not failures, "failures not said as they should be:\n  " + "\n  ".join(failures)
        if not_run:
            ran = len(FAILURES) - len(not_run)
            pytest.skip(f"{engine.label}: {ran} of the {len(FAILURES)} failures were said as "
                        f"they should be; not made here: {', '.join(not_run)}")

    def failure_said(self, page: engines.EnginePage, name: str, keys: Sequence[str], kind: str,
                     words: Sequence[str], folder: Path) -> Optional[str]:
        """What is wrong with how the page says the failure `name`, if anything."""
        if keys:
            page.wait_for_frames(1)
            page.press(*[KEYS[k] for k in keys])
        try:
            page.wait(lambda: page.said()[0] is not None, f"the page to say {kind}")
        except AssertionError as error:
            return f"{name}: {error}"
        said_kind, text = page.said()
        print(f"{name}: {said_kind}: {text}")
        missing = [w.format(folder=folder) for w in words if w.format(folder=folder) not in text]
        if said_kind != kind or missing:
            return f"{name}: the page says ({said_kind}) {text!r}, not {kind} with {missing}"
        if kind == "full-screen-refused":
            page.wait_for_more_frames(3)
            if not is_window(page):
                return f"{name}: not at 700 x 500: {page.canvas()}"
        return None

    @pytest.mark.capture(*PICTURE_FRAMES)
    @pytest.mark.parametrize("native_offset, alike", rows(NATIVE_COMPARISONS))
    def AgainstTheNativeProgram(self, linux_build: Path, page: engines.EnginePage,
                                native_offset: int, alike: bool) -> None:
        """The page's frames against the Linux program's of NATIVE_COMPARISONS' offset."""
        web = page.pictures(list(PICTURE_FRAMES))
        native = native_frames(linux_build, [n + native_offset for n in PICTURE_FRAMES],
                               "zerthavel-native-frames")
        for n in PICTURE_FRAMES:
            self.expect_lit(web[n], f"the page's frame {n}")
        wrong = []
        for n in PICTURE_FRAMES:
            result = picture_check.compare(web[n], native[n + native_offset])
            print(f"frame {n} against the Linux program's {n + native_offset}: {result}")
            if result.same_picture != alike:
                wrong.append(f"frame {n}: {result}")
        assert not wrong, (("frames unlike the Linux program's" if alike else
                            "the check takes a frame for the next one")
                           + ":\n  " + "\n  ".join(wrong))

    @pytest.mark.needs("cdp-metrics")
    def CrispAtPixelRatio2(self, linux_build: Path, page: engines.EnginePage) -> None:
        """At device pixel ratio 1, then 2 (as on moving to a high-density screen), the canvas
        stays 700 x 500 CSS pixels and its drawing buffer and viewport follow, 700 x 500 then
        1400 x 1000; a frame at 1400 x 1000, halved, is the Linux program's frame of the same
        number (99 % of pixels within one level) and not the next one's; full screen at ratio
        2 is twice the screen's CSS size, and follows the screen when it changes size; Down
        comes back to 1400 x 1000."""
        self.expect_window(page)
        metrics(page, web_page.WINDOW_WIDTH, web_page.WINDOW_HEIGHT, 2)
        page.wait(lambda: page.canvas()["bufferWidth"] == 1400, "the drawing buffer at ratio 2")
        self.expect_window(page)
        c = page.canvas()
        assert (c["bufferWidth"], c["bufferHeight"]) == (1400, 1000), f"at ratio 2: {c}"
        # Three frames on, past the one that follows the new size's report.
        n, web = self.picture_of_next_frames(page, 3)
        assert web[:2] == (1400, 1000), f"frame {n}'s size"
        small = picture_check.halved(web)
        native = native_frames(linux_build, [n, n + 1], "zerthavel-native-frames")
        same = picture_check.compare(small, native[n])
        further = picture_check.compare(small, native[n + 1])
        print(f"frame {n} at 1400 x 1000, halved: against the Linux program's {n}: {same}; "
              f"against its {n + 1}: {further}")
        self.expect_lit(small, f"frame {n}, halved,")
        assert same.close_picture, f"frame {n} unlike the Linux program's: {same}"
        assert not further.close_picture, f"frame {n} taken for the next: {further}"

        self.enter_full_screen(page)
        self.expect_full_screen(page)
        c = page.canvas()
        assert (c["bufferWidth"], c["bufferHeight"]) == (2 * c["pageWidth"], 2 * c["pageHeight"]), \
            f"full screen at ratio 2: {c}"
        metrics(page, 1000, 800, 2)
        page.wait(lambda: page.canvas()["pageWidth"] == 1000 and fills_screen(page.canvas()),
                  "full screen to follow the screen's new size")
        c = page.canvas()
        assert (c["bufferWidth"], c["bufferHeight"]) == (2000, 1600), f"resized full screen: {c}"
        page.wait_for_more_frames(3)
        page.press(KEYS["Down"])
        page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
        self.expect_window(page)

    def ContextLostAndRestoredDrawsOn(self, linux_build: Path,
                                      page: engines.EnginePage) -> None:
        """A lost WebGL context (WEBGL_lose_context): the page says so and draws no frame in 30
        refreshes; restored, the page says the usage again and its frames are the Linux
        program's of the same numbers: the state, shaders and buffer made again, the spin
        going on from where it stopped."""
        page.wait_for_more_frames(5)
        page.js("""
            window.__loseContext = document.querySelector('canvas').getContext('webgl')
                .getExtension('WEBGL_lose_context');
            window.__loseContext.loseContext();""")
        page.wait(lambda: page.said()[0] == "context-lost", "the page to say the context is lost")
        assert "lost" in page.said()[1]
        frames = page.frames()
        page.wait_for_refreshes(30)
        assert page.frames() == frames, "frames while the context was lost"
        page.js("window.__loseContext.restoreContext();")
        page.wait(lambda: page.frames() > frames, "a frame after the context is restored")
        assert page.said() == (None, KEY_USAGE), "what the page says once restored"
        n, web = self.picture_of_next_frames(page, 2)
        native = native_frames(linux_build, [n], "zerthavel-native-frames")
        result = picture_check.compare(web, native[n])
        print(f"frame {n}, after the context was restored: {result}")
        self.expect_lit(web, f"frame {n}")
        assert result.same_picture, f"frame {n} unlike the Linux program's: {result}"

    def expect_fitted(self, page: web_page.Page, width: int, height: int, what: str) -> None:
        try:
            page.wait(lambda: unfitted(page, width, height) is None, what)
        except AssertionError as error:
            raise AssertionError(f"{error}\n{unfitted(page, width, height)}") from None
        page.wait_for_more_frames(3)
        assert unfitted(page, width, height) is None, "3 frames later"

    def PhoneFitsTheScreenAndTurns(self, phone_page: engines.EnginePage) -> None:
        """On a phone (412 x 915 CSS pixels, pixel ratio 2.6, touch) the canvas is the largest
        of 7 : 5 with the status line under it on the screen, 412 x 294, its drawing buffer and
        GL viewport the display's pixels there (the reshape handler got that size), and the page
        does not scroll; turned to 915 x 412 it is measured again (as high as the screen allows
        with the status line), and turned back it is 412 x 294 again; frames go on."""
        page = phone_page
        phone = web_page.Phone
        self.expect_fitted(page, phone.WIDTH, phone.HEIGHT, "the canvas to fit the phone")
        c = page.canvas()
        assert (c["width"], c["height"]) == (412, 294), "upright"
        for width, height in ((phone.HEIGHT, phone.WIDTH), (phone.WIDTH, phone.HEIGHT)):
            turn_phone(page, width, height)
            self.expect_fitted(page, width, height, f"the canvas to fit the phone at {width} x "
                               f"{height}")

    def PhoneTapIsUpAndDown(self, phone_page: engines.EnginePage) -> None:
        """On a phone the status line says "Tap: full screen. Tap again: back."; a tap on the
        canvas fills the screen, as Up does; a tap in full screen brings back the canvas that
        fits the phone, as Down does; the Up and Down keys keep their meaning there."""
        page = phone_page
        phone = web_page.Phone
        assert page.said() == (None, TAP_USAGE), "the usage on a phone"
        self.expect_fitted(page, phone.WIDTH, phone.HEIGHT, "the canvas to fit the phone")
        page.tap()
        page.wait(lambda: fills_screen(page.canvas()), "a tap to fill the screen")
        page.wait_for_more_frames(3)
        self.expect_full_screen(page)
        page.tap()
        self.expect_fitted(page, phone.WIDTH, phone.HEIGHT, "a tap in full screen to come back")
        page.press(KEYS["Up"])
        page.wait(lambda: fills_screen(page.canvas()), "Up to fill the screen")
        page.press(KEYS["Down"])
        self.expect_fitted(page, phone.WIDTH, phone.HEIGHT, "Down to come back")
        assert page.said() == (None, TAP_USAGE), "the usage after full screen"

    def PhoneWithoutFullScreenSaysSo(self, phone_page: engines.EnginePage) -> None:
        """On a phone held sideways whose browser has no full screen for a page (an iPhone's
        Safari keeps it for video), a tap says so in the status line; frames go on, the canvas
        fitting the phone with the sentence under it."""
        page = phone_page
        width, height = web_page.Phone.HEIGHT, web_page.Phone.WIDTH
        page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            delete Element.prototype.requestFullscreen;
            delete Element.prototype.webkitRequestFullscreen;"""})
        page.driver.refresh()
        page.wait_for_frames(1)
        turn_phone(page, width, height)
        assert not page.js("return 'requestFullscreen' in document.body;"), \
            "the page still has full screen"
        page.tap()
        page.wait(lambda: page.said()[0] is not None, "the page to say there is no full screen")
        kind, text = page.said()
        assert kind == "full-screen-refused", f"the page says {text!r}"
        assert "no full screen" in text
        self.expect_fitted(page, width, height, "the canvas to fit the phone")

    def MouseClickChangesNothing(self, page: engines.EnginePage) -> None:
        """Where the primary pointer is a mouse, clicks on the canvas change nothing: no full
        screen in 30 frames, the canvas at 700 x 500, the usage names the keys."""
        assert page.said() == (None, KEY_USAGE), "the usage on a desktop"
        page.click_canvas()
        page.click_canvas()
        page.wait_for_more_frames(30)
        assert page.state("fullScreenChanges") == 0, "a click changed full screen"
        self.expect_window(page)
        assert page.said() == (None, KEY_USAGE), "the usage after the clicks"


# Keys and whether the page keeps them from the browser (prevents their
# default): the keys the program acts on and those that would scroll the
# page, without Ctrl, Alt or Meta, and nothing else. (Esc, which ends the
# program, and Up, which goes full screen, have cases of their own.)
KEY_TABLE: Sequence[tuple[tuple[str, ...], str, bool]] = (
    [((), key, True) for key in ("Down", "Left", "Right", "Space", "PageUp", "PageDown",
                                 "Home", "End")]
    + [(("Shift",), "Space", True)]
    + [((), f"F{n}", False) for n in range(1, 13)]
    + [((), key, False) for key in ("Tab", "Backspace", "Enter")]
    + [(("Shift",), "Tab", False), (("Ctrl",), "s", False), (("Ctrl",), "Space", False),
       (("Ctrl",), "Down", False), (("Alt",), "Left", False), (("Alt",), "PageDown", False),
       (("Meta",), "a", False)])


class BrokenPageHandler(web_page.QuietHandler):
    """The page as served when something is wrong: under /truncated-wasm/ its
    WebAssembly cut in half, under /no-full-screen/ with a permissions policy
    that refuses full screen (as to a frame without allow="fullscreen"),
    under /break-N/ with the script of FAILURES[N] first in it (through
    engines.instrumented_handler)."""

    def variant(self) -> str:
        parts = self.path.split("/", 2)
        return parts[1] if len(parts) == 3 else ""

    def translate_path(self, path: str) -> str:
        if self.variant() in ("truncated-wasm", "no-full-screen") or breaker(self.variant()):
            path = "/" + path.split("/", 2)[2]
        translated: str = super().translate_path(path)
        return translated

    def end_headers(self) -> None:
        if self.variant() == "no-full-screen":
            self.send_header("Permissions-Policy", "fullscreen=()")
        super().end_headers()

    def copyfile(self, source: Any, outputfile: Any) -> None:
        if self.variant() == "truncated-wasm" and self.path.endswith(".wasm"):
            data = source.read()
            outputfile.write(data[:len(data) // 2])
        else:
            super().copyfile(source, outputfile)

    def send_header(self, keyword: str, value: str) -> None:
        if (keyword == "Content-Length" and self.variant() == "truncated-wasm"
                and self.path.endswith(".wasm")):
            value = str(int(value) // 2)
        super().send_header(keyword, value)


# Each way the page can fail, and what it must say: (name, whether the
# browser has WebGL turned on, where the page is opened from, a script run
# before the page's own to break it, keys pressed once it has loaded, the
# kind of failure or notice, words the sentence must hold). A notice leaves
# the program running.
Failure = tuple[str, bool, str, Optional[str], tuple[str, ...], str, tuple[str, ...]]
BREAK_SHADER = """
    const shaderSource = WebGLRenderingContext.prototype.shaderSource;
    WebGLRenderingContext.prototype.shaderSource = function (shader, source) {
      return shaderSource.call(this, shader, %s);
    };"""
FAILURES: list[Failure] = [
    ("no WebGL", False, "http", None, (), "webgl",
     ("needs WebGL", "turn on WebGL")),
    ("opened as a file", True, "file", None, (), "file",
     ("served over HTTP", "python3 -m http.server --bind 127.0.0.1 -d {folder} ",
      "http://127.0.0.1:8000/")),
    ("a shader that does not compile", True, "http",
     BREAK_SHADER % "source + '\\nnot GLSL;'", (), "shader", ("could not compile",)),
    ("shaders that do not link", True, "http",
     # The fragment shader's varying of another type than the vertex shader's.
     BREAK_SHADER % "!source.includes('gl_FragColor') ? source : source"
                    ".replace('varying vec4 shade', 'varying vec3 shade')"
                    ".replace('gl_FragColor = shade', 'gl_FragColor = vec4(shade, 1.0)')",
     (), "shader", ("could not link",)),
    ("a WebAssembly file cut short", True, "truncated-wasm", None, (), "error",
     ("stopped on an error", "reload the page")),
    ("an error in a frame", True, "http", """
        let draws = 0;
        const drawArrays = WebGLRenderingContext.prototype.drawArrays;
        WebGLRenderingContext.prototype.drawArrays = function () {
          if (++draws == 10) throw new Error('the GPU process went away');
          return drawArrays.apply(this, arguments);
        };""", (), "error", ("stopped on an error", "the GPU process went away")),
    ("full screen refused", True, "no-full-screen", None, ("Up",), "full-screen-refused",
     ("refused full screen", 'allow="fullscreen"')),
]

# What a failure needs of the engine to be made at all.
FAILURE_NEEDS = {"full screen refused": ("permissions-policy-header",)}


def breaker(variant: str) -> str:
    """The script that breaks the page served under /`variant`/, if any."""
    if not variant.startswith("break-") or not variant[6:].isdigit():
        return ""
    index = int(variant[6:])
    return FAILURES[index][3] or "" if index < len(FAILURES) else ""
