#!/usr/bin/env python3
"""The page's cases, one per run, as ctest runs them (tests/web/CMakeLists.txt):

    PYTHONPATH=. tests/web/web_cases.py --page BUILD_WEB_DIR [--build LINUX_BUILD_DIR] CASE

Each case opens the page afresh in headless Chromium and ends with nothing
on the browser's console; the failure cases open it in browsers of their own,
broken in one way each. The picture cases also run the Linux program of
LINUX_BUILD_DIR on a private Xvfb, with the frame capture preloaded,
for its frames of the same numbers. --list prints the cases."""

import argparse
import os
import sys
import tempfile

import picture_check
from instruments import web_page
from instruments.web_page import KEYS

CASES = {}
# Cases that compare with the Linux program's frames (they need --build), and
# cases that open their own browsers (they get the page's folder).
PICTURE_CASES = set()
OWN_BROWSER_CASES = set()


def case(function):
    CASES[function.__name__] = function
    return function


def picture_case(function):
    PICTURE_CASES.add(function.__name__)
    return case(function)


def own_browser_case(function):
    OWN_BROWSER_CASES.add(function.__name__)
    return case(function)


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def expect_console_empty(page):
    entries = page.console()
    check(not entries, "the console shows:\n" + "\n".join(
        f"  {e.get('level')}: {e.get('message')}" for e in entries))


def display_pixels(c):
    """The display's pixels under the canvas: its CSS size times the ratio."""
    return round(c["width"] * c["ratio"]), round(c["height"] * c["ratio"])


def buffer_is_crisp(c):
    """The drawing buffer and the GL viewport cover the display's pixels."""
    width, height = display_pixels(c)
    return ((c["bufferWidth"], c["bufferHeight"]) == (width, height)
            and c["viewport"] == [0, 0, width, height])


def expect_window(page):
    c = page.canvas()
    check(not c["fullScreen"], "still full screen")
    check((c["x"], c["y"], c["width"], c["height"]) == (0, 0, 700, 500),
          f"canvas at {c['x']},{c['y']}, {c['width']} x {c['height']}: "
          "not 700 x 500 at the top left")
    check(buffer_is_crisp(c), f"drawing buffer {c['bufferWidth']} x {c['bufferHeight']}, "
          f"GL viewport {c['viewport']}, at device pixel ratio {c['ratio']}: "
          f"not the display's {display_pixels(c)}")


def is_window(page):
    c = page.canvas()
    return not c["fullScreen"] and (c["width"], c["height"]) == (700, 500) and buffer_is_crisp(c)


def fills_screen(c):
    return (c["fullScreen"] and (c["x"], c["y"]) == (0, 0)
            and (c["width"], c["height"]) == (c["pageWidth"], c["pageHeight"])
            and buffer_is_crisp(c))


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


def ended_in_view(page):
    """Out of full screen, the canvas at 700 x 500 CSS pixels at the top left,
    and the end line in view, nothing to scroll."""
    return page.js("""
        const c = document.querySelector('canvas').getBoundingClientRect();
        const s = document.getElementById('status').getBoundingClientRect();
        const root = document.documentElement;
        return document.fullscreenElement === null && c.left == 0 && c.top == 0
            && c.width == 700 && c.height == 500 && s.bottom <= innerHeight
            && root.scrollWidth <= innerWidth && root.scrollHeight <= innerHeight;""")


def expect_ended(page):
    """The page says the program ended with status 0, full screen left, the
    canvas back at 700 x 500 with the end line in view; no frame follows in
    60 refreshes, and nothing changes."""
    page.wait(lambda: page.exit_status() is not None, "the page to say the program ended")
    check(page.exit_status() == "0", f"exit status {page.exit_status()}")
    check("ended" in page.status_text() and "0" in page.status_text(),
          f"the page says {page.status_text()!r}")
    page.wait(lambda: ended_in_view(page),
              "full screen left, the canvas at 700 x 500 and the end line in view")
    frames = page.frames()
    page.wait_for_refreshes(60)
    check(page.frames() == frames, f"{page.frames() - frames} frames after the end")
    check(ended_in_view(page), f"60 refreshes after the end, not at 700 x 500 or the end line "
          f"out of view: {page.canvas()}")


def esc_ends_the_program(page, held):
    enter_full_screen(page)
    page.press(KEYS["Esc"], held=[KEYS[m] for m in held])
    expect_ended(page)


@case
def EscEndsTheProgram(page):
    """Esc in full screen: the page says the program ended with status 0, full screen is
    left, the canvas is back at 700 x 500 with the end line in view, no frame follows in 60
    refreshes."""
    esc_ends_the_program(page, [])


@case
def UpThenEscAtOnceEndsAt700x500(page):
    """Up and Esc in one burst, the full-screen request still in flight when the program
    ends: the same end, at 700 x 500 out of full screen."""
    page.press_together(KEYS["Up"], KEYS["Esc"])
    expect_ended(page)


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


# Keys and whether the page keeps them from the browser (prevents their
# default): the keys the program acts on and those that would scroll the
# page, without Ctrl, Alt or Meta, and nothing else. (Esc, which ends the
# program, and Up, which goes full screen, have cases of their own.)
KEY_TABLE = (
    [((), key, True) for key in ("Down", "Left", "Right", "Space", "PageUp", "PageDown",
                                 "Home", "End")]
    + [(("Shift",), "Space", True)]
    + [((), f"F{n}", False) for n in range(1, 13)]
    + [((), key, False) for key in ("Tab", "Backspace", "Enter")]
    + [(("Shift",), "Tab", False), (("Ctrl",), "s", False), (("Ctrl",), "Space", False),
       (("Ctrl",), "Down", False), (("Alt",), "Left", False), (("Alt",), "PageDown", False),
       (("Meta",), "a", False)])


@case
def BrowserKeysStayTheBrowsers(page):
    """Of Down, Left, Right, Space, Page Up, Page Down, Home, End (the program's keys and the
    page's scrolling keys), Shift+Space, F1-F12, Tab, Backspace, Enter, Shift+Tab, Ctrl+S,
    Ctrl+Space, Ctrl+Down, Alt+Left, Alt+Page Down and Meta+A, the page prevents the default
    of exactly the first nine; frames go on at 700 x 500, the page unscrolled."""
    # Read last, in the window's bubbling phase, after the page's own
    # listener; the default is then prevented here so that the browser does
    # not act on the keys (reload, leave the page) in the middle of the case.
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
             for (held, key, _taken), prevented in zip(KEY_TABLE, seen) if prevented != _taken]
    check(len(seen) == len(KEY_TABLE), f"{len(seen)} keys seen of {len(KEY_TABLE)}")
    check(not wrong, "keys the page treats wrongly:\n  " + "\n  ".join(wrong))
    page.wait_for_more_frames(3)
    expect_window(page)
    check(page.js("return window.scrollX + window.scrollY;") == 0, "the page scrolled")


class BrokenPageHandler(web_page.QuietHandler):
    """The page as served when something is wrong: under /truncated-wasm/ its
    WebAssembly cut in half, under /no-full-screen/ with a permissions policy
    that refuses full screen (as to a frame without allow="fullscreen")."""

    def variant(self):
        parts = self.path.split("/", 2)
        return parts[1] if len(parts) == 3 else ""

    def translate_path(self, path):
        if self.variant() in ("truncated-wasm", "no-full-screen"):
            path = "/" + path.split("/", 2)[2]
        return super().translate_path(path)

    def end_headers(self):
        if self.variant() == "no-full-screen":
            self.send_header("Permissions-Policy", "fullscreen=()")
        super().end_headers()

    def copyfile(self, source, outputfile):
        if self.variant() == "truncated-wasm" and self.path.endswith(".wasm"):
            data = source.read()
            outputfile.write(data[:len(data) // 2])
        else:
            super().copyfile(source, outputfile)

    def send_header(self, keyword, value):
        if (keyword == "Content-Length" and self.variant() == "truncated-wasm"
                and self.path.endswith(".wasm")):
            value = str(int(value) // 2)
        super().send_header(keyword, value)


# Each way the page can fail, and what it must say: (name, Chromium's extra
# arguments, where the page is opened from, a script run before the page's
# own to break it, keys pressed once it has loaded, the kind of failure or
# notice, words the sentence must hold). A notice leaves the program running.
BREAK_SHADER = """
    const shaderSource = WebGLRenderingContext.prototype.shaderSource;
    WebGLRenderingContext.prototype.shaderSource = function (shader, source) {
      return shaderSource.call(this, shader, %s);
    };"""
FAILURES = [
    ("no WebGL", ("--disable-webgl",), "http", None, (), "webgl",
     ("needs WebGL", "turn on WebGL")),
    ("opened as a file", (), "file", None, (), "file",
     ("served over HTTP", "python3 -m http.server --bind 127.0.0.1 -d {folder} ",
      "http://127.0.0.1:8000/")),
    ("a shader that does not compile", (), "http",
     BREAK_SHADER % "source + '\\nnot GLSL;'", (), "shader", ("could not compile",)),
    ("shaders that do not link", (), "http",
     # The fragment shader's varying of another type than the vertex shader's.
     BREAK_SHADER % "!source.includes('gl_FragColor') ? source : source"
                    ".replace('varying vec4 shade', 'varying vec3 shade')"
                    ".replace('gl_FragColor = shade', 'gl_FragColor = vec4(shade, 1.0)')",
     (), "shader", ("could not link",)),
    ("a WebAssembly file cut short", (), "truncated-wasm", None, (), "error",
     ("stopped on an error", "reload the page")),
    ("an error in a frame", (), "http", """
        let draws = 0;
        const drawArrays = WebGLRenderingContext.prototype.drawArrays;
        WebGLRenderingContext.prototype.drawArrays = function () {
          if (++draws == 10) throw new Error('the GPU process went away');
          return drawArrays.apply(this, arguments);
        };""", (), "error", ("stopped on an error", "the GPU process went away")),
    ("full screen refused", (), "no-full-screen", None, ("Up",), "full-screen-refused",
     ("refused full screen", 'allow="fullscreen"')),
]


@own_browser_case
def EachFailureIsSaidInThePage(page_dir):
    """No WebGL, the page opened as a file, a shader that does not compile, shaders that do
    not link, a WebAssembly file cut short, an error in a frame, and a refused full screen:
    each puts its own sentence in the page's status line, in place of the usage (the file's
    with the command that serves its folder); after a refused full screen frames go on at
    700 x 500."""
    folder = os.path.abspath(page_dir)
    failures = []
    groups = {}
    for row in FAILURES:
        groups.setdefault(row[1], []).append(row)
    with web_page.served(folder, BrokenPageHandler) as address:
        root = address.rsplit("/", 1)[0]
        for arguments, rows in groups.items():
            with web_page.browser(arguments=arguments) as driver:
                page = web_page.Page(driver)
                for name, _arguments, source, breaker, keys, kind, words in rows:
                    added = None
                    if breaker:
                        added = driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                                       {"source": breaker})["identifier"]
                    if source == "file":
                        driver.get("file://" + os.path.join(folder, "index.html"))
                    elif source == "http":
                        driver.get(address)
                    else:
                        driver.get(f"{root}/{source}/index.html")
                    if keys:
                        page.wait_for_frames(1)
                        page.press(*[KEYS[k] for k in keys])
                    try:
                        page.wait(lambda: page.said()[0] is not None, f"the page to say {kind}")
                    except AssertionError as error:
                        failures.append(f"{name}: {error}")
                        continue
                    said_kind, text = page.said()
                    print(f"{name}: {said_kind}: {text}")
                    missing = [w.format(folder=folder) for w in words
                               if w.format(folder=folder) not in text]
                    if said_kind != kind or missing:
                        failures.append(f"{name}: the page says ({said_kind}) {text!r}, "
                                        f"not {kind} with {missing}")
                    if kind == "full-screen-refused":
                        frames = page.frames()
                        page.wait_for_frames(frames + 3)
                        if not is_window(page):
                            failures.append(f"{name}: not at 700 x 500: {page.canvas()}")
                    if added:
                        driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                               {"identifier": added})
    check(not failures, "failures not said as they should be:\n  " + "\n  ".join(failures))


# The frames compared with the Linux program's: the first (the lights placed
# under the camera of the first size report), the next two, and a turn of
# 45 degrees at a time to half a turn.
PICTURE_FRAMES = (1, 2, 3, 45, 90, 135, 180)


def native_frames(build_dir, frames, folder):
    """The Linux program's frames, through the preloaded frame capture."""
    from instruments.frame_capture import capture
    from instruments.processes import Build, xvfb
    with tempfile.TemporaryDirectory(prefix=folder + "-") as out:
        with xvfb(1024, 768) as display:
            return capture(Build(os.path.abspath(build_dir)), display, out, "zerthavel",
                           tuple(frames))


def web_and_native(page, build_dir, native_offset):
    web = page.pictures(list(PICTURE_FRAMES))
    native = native_frames(build_dir, [n + native_offset for n in PICTURE_FRAMES],
                           "zerthavel-native-frames")
    for n in PICTURE_FRAMES:
        lit = picture_check.lit_pixels(web[n])
        check(lit >= picture_check.FEWEST_LIT, f"the page's frame {n} lights only {lit} pixels")
    return web, native


@picture_case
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


@picture_case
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


def picture_of_next_frames(page, after):
    """The page's frame `after` frames on from now, read as it is drawn."""
    n = page.frames() + after
    page.js("window.__zerthavelTest.wanted.add(arguments[0]);", n)
    return n, page.pictures([n])[n]


def metrics(page, width, height, ratio):
    """The browser's viewport and device pixel ratio, as another screen or
    zoom would make them."""
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})


@picture_case
def CrispAtPixelRatio2(page, build_dir):
    """At device pixel ratio 1, then 2 (as on moving to a high-density screen), the canvas
    stays 700 x 500 CSS pixels and its drawing buffer and viewport follow, 700 x 500 then
    1400 x 1000; a frame at 1400 x 1000, halved, is the Linux program's frame of the same
    number (99 % of pixels within one level) and not the next one's; full screen at ratio 2
    is twice the screen's CSS size, and follows the screen when it changes size; Down comes
    back to 1400 x 1000."""
    expect_window(page)
    metrics(page, web_page.WINDOW_WIDTH, web_page.WINDOW_HEIGHT, 2)
    page.wait(lambda: page.canvas()["bufferWidth"] == 1400, "the drawing buffer at ratio 2")
    expect_window(page)
    c = page.canvas()
    check((c["bufferWidth"], c["bufferHeight"]) == (1400, 1000), f"at ratio 2: {c}")
    # Three frames on, past the one that follows the new size's report.
    n, web = picture_of_next_frames(page, 3)
    check(web[:2] == (1400, 1000), f"frame {n} is {web[0]} x {web[1]}")
    small = picture_check.halved(web)
    native = native_frames(build_dir, [n, n + 1], "zerthavel-native-frames")
    same = picture_check.compare(small, native[n])
    further = picture_check.compare(small, native[n + 1])
    print(f"frame {n} at 1400 x 1000, halved: against the Linux program's {n}: {same}; "
          f"against its {n + 1}: {further}")
    check(picture_check.lit_pixels(small) >= picture_check.FEWEST_LIT, f"frame {n} is dark")
    check(same.close_picture, f"frame {n} unlike the Linux program's: {same}")
    check(not further.close_picture, f"frame {n} taken for the next: {further}")

    enter_full_screen(page)
    expect_full_screen(page)
    c = page.canvas()
    check((c["bufferWidth"], c["bufferHeight"]) == (2 * c["pageWidth"], 2 * c["pageHeight"]),
          f"full screen at ratio 2: {c}")
    metrics(page, 1000, 800, 2)
    page.wait(lambda: page.canvas()["pageWidth"] == 1000 and fills_screen(page.canvas()),
              "full screen to follow the screen's new size")
    c = page.canvas()
    check((c["bufferWidth"], c["bufferHeight"]) == (2000, 1600), f"resized full screen: {c}")
    page.wait_for_more_frames(3)
    page.press(KEYS["Down"])
    page.wait(lambda: is_window(page), "the canvas back at 700 x 500")
    expect_window(page)


@picture_case
def ContextLostAndRestoredDrawsOn(page, build_dir):
    """A lost WebGL context (WEBGL_lose_context): the page says so and draws no frame in 30
    refreshes; restored, the page says the usage again and its frames are the Linux
    program's of the same numbers: the state, shaders and buffer made again, the spin going
    on from where it stopped."""
    page.wait_for_more_frames(5)
    page.js("""
        window.__loseContext = document.querySelector('canvas').getContext('webgl')
            .getExtension('WEBGL_lose_context');
        window.__loseContext.loseContext();""")
    page.wait(lambda: page.said()[0] == "context-lost", "the page to say the context is lost")
    check("lost" in page.said()[1], f"the page says {page.said()[1]!r}")
    frames = page.frames()
    page.wait_for_refreshes(30)
    check(page.frames() == frames, f"{page.frames() - frames} frames while the context was lost")
    page.js("window.__loseContext.restoreContext();")
    page.wait(lambda: page.frames() > frames, "a frame after the context is restored")
    check(page.said() == (None, "Up: full screen. Down: back. Esc: quit."),
          f"restored, the page says {page.said()}")
    n, web = picture_of_next_frames(page, 2)
    native = native_frames(build_dir, [n], "zerthavel-native-frames")
    result = picture_check.compare(web, native[n])
    print(f"frame {n}, after the context was restored: {result}")
    check(picture_check.lit_pixels(web) >= picture_check.FEWEST_LIT, f"frame {n} is dark")
    check(result.same_picture, f"frame {n} unlike the Linux program's: {result}")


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
    pictures = arguments.case in PICTURE_CASES
    if pictures and not arguments.build:
        parser.error("the picture cases need --build")
    if arguments.case in OWN_BROWSER_CASES:
        function(arguments.page)
        print(f"{arguments.case}: passed")
        return 0
    capture = PICTURE_FRAMES if arguments.case in ("FramesMatchTheNativeProgram",
                                                   "NativeFrameOneDegreeFurtherDiffers") else ()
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
