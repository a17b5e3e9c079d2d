"""The page under test: served from 127.0.0.1 on a port of its own, opened in
Debian's headless Chromium through chromedriver (python3-selenium), and
watched through instrument.js beside it, which the browser evaluates before
the page's own scripts. Nothing here sleeps for a fixed time: every wait is
for an event the page shows, with a generous limit for slow machines."""

import base64
import contextlib
import functools
import http.server
import os
import shutil
import tempfile
import threading
from pathlib import Path
from typing import Any, Callable, Iterator, Sequence, TypeVar

from selenium import webdriver
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

HERE = Path(__file__).resolve().parent
# Limits for waits that normally end within a second: only a machine that is
# far too slow or a page that is broken reaches them.
PATIENCE = 90

WINDOW_WIDTH, WINDOW_HEIGHT = 1280, 1024


class Phone:
    """A phone as Chromium's driver emulates it (mobileEmulation): its screen
    in CSS pixels, upright, its device pixel ratio, touch, and a phone's
    browser's user agent."""

    WIDTH, HEIGHT, RATIO = 412, 915, 2.6
    AGENT = ("Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/120.0.0.0 Mobile Safari/537.36")

    @classmethod
    def emulation(cls) -> dict[str, Any]:
        return {"deviceMetrics": {"width": cls.WIDTH, "height": cls.HEIGHT,
                                  "pixelRatio": cls.RATIO, "touch": True},
                "userAgent": cls.AGENT}


T = TypeVar("T")


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript"})

    def log_message(self, format: str, *args: Any) -> None:
        pass


@contextlib.contextmanager
def served(directory: str | Path,
           handler_class: type[http.server.SimpleHTTPRequestHandler] = QuietHandler
           ) -> Iterator[str]:
    """Serves `directory` on 127.0.0.1, on a port the system picks free;
    yields the page's address."""
    handler = functools.partial(handler_class, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield f"http://127.0.0.1:{server.server_address[1]}/index.html"
    finally:
        server.shutdown()
        server.server_close()


def find_program(names: Sequence[str], setting: str) -> str:
    """A program from the environment variable `setting`, or the first of
    `names` on PATH."""
    if os.environ.get(setting):
        return os.environ[setting]
    for name in names:
        path = shutil.which(name)
        if path:
            return path
    raise RuntimeError(f"none of {', '.join(names)} on PATH; set {setting}")


def chromium_options(profile: str, extra_arguments: Sequence[str] = (),
                     phone: bool = False) -> webdriver.ChromeOptions:
    """Headless Chromium's options; with `phone`, as the Phone above."""
    options = webdriver.ChromeOptions()
    if phone:
        options.add_experimental_option("mobileEmulation", Phone.emulation())
    options.binary_location = find_program(["chromium", "chromium-browser"],
                                           "ZERTHAVEL_CHROMIUM")
    arguments = [
        "--headless=new",
        # WebGL in software (SwiftShader through ANGLE), the same on every
        # machine; without a GPU Chromium needs leave to use it for WebGL.
        # No --disable-gpu: WebGL works with it too, but Chromium then logs
        # "GPU stall due to ReadPixels" for the frames the cases read.
        "--use-angle=swiftshader",
        "--enable-unsafe-swiftshader",
        f"--window-size={WINDOW_WIDTH},{WINDOW_HEIGHT}",
        # Nothing but the page: no network of the browser's own.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-quic",
        "--no-first-run",
        "--no-default-browser-check",
        f"--user-data-dir={profile}",
        *extra_arguments,
    ]
    # Chromium's sandbox refuses to run as root.
    if os.geteuid() == 0:
        arguments.append("--no-sandbox")
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return options


class Page:
    """One opened page, read through the instrument's state."""

    # Any engine's driver that runs scripts as Selenium's do.
    def __init__(self, driver: Any) -> None:
        self.driver = driver

    def js(self, script: str, *arguments: Any) -> Any:
        return self.driver.execute_script(script, *arguments)

    def state(self, expression: str) -> Any:
        return self.js(f"return window.__zerthavelTest.{expression};")

    def frames(self) -> int:
        return self.state("clears")

    def refreshes(self) -> int:
        return self.state("refreshes.length")

    def wait_for_refreshes(self, more: int) -> None:
        """Waits for `more` display refreshes: time passing, in the page's
        own terms, whether or not it draws."""
        count = self.refreshes() + more
        self.wait(lambda: self.refreshes() >= count, f"{more} display refreshes")

    def wait(self, condition: Callable[[], T], what: str, limit: float = PATIENCE) -> T:
        try:
            return WebDriverWait(self.driver, limit, poll_frequency=0.02).until(
                lambda _driver: condition())
        except TimeoutException:
            raise AssertionError(f"gave up after {limit} s waiting for {what}; "
                                 f"the canvas: {self.canvas()}, {self.frames()} frames, "
                                 f"the page says {self.status_text()!r}") from None

    def wait_for_frames(self, count: int) -> int:
        """Waits until `count` frames have been drawn in all; returns the count."""
        self.wait(lambda: self.frames() >= count, f"frame {count}")
        return self.frames()

    def wait_for_more_frames(self, more: int) -> int:
        return self.wait_for_frames(self.frames() + more)

    def press(self, *keys: str, held: Sequence[str] = ()) -> None:
        """Presses `keys` in turn, each down and up, with `held` held down."""
        actions = ActionChains(self.driver)
        for modifier in held:
            actions.key_down(modifier)
        for key in keys:
            actions.key_down(key).key_up(key)
        for modifier in reversed(held):
            actions.key_up(modifier)
        actions.perform()

    def press_together(self, first: str, second: str) -> None:
        """Both keys down before either is let go: the page receives them
        in one burst, as fast as the browser delivers input."""
        ActionChains(self.driver).key_down(first).key_down(second).key_up(second) \
            .key_up(first).perform()

    def canvas(self) -> dict[str, Any]:
        """The canvas's place and size on the page, its drawing buffer's size,
        the GL viewport (both in the display's pixels), the device pixel
        ratio, and the viewport of the page (the screen when full screen), in
        CSS pixels."""
        return self.js("""
            const c = document.querySelector('canvas');
            const r = c.getBoundingClientRect();
            const gl = c.getContext('webgl');
            const v = gl && !gl.isContextLost() ? Array.from(gl.getParameter(gl.VIEWPORT)) : null;
            return {x: r.left, y: r.top, width: r.width, height: r.height,
                    bufferWidth: c.width, bufferHeight: c.height, viewport: v,
                    ratio: window.devicePixelRatio,
                    fullScreen: document.fullscreenElement === c,
                    pageWidth: window.innerWidth, pageHeight: window.innerHeight,
                    screenWidth: screen.width, screenHeight: screen.height};""")

    def tap(self) -> None:
        """A finger on the canvas's centre and lifted (Chromium's touch input,
        which counts as the user's gesture, as a real tap does)."""
        x, y = self.js("""
            const r = document.querySelector('canvas').getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""")
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
            "type": "touchEnd", "touchPoints": []})

    def full_screen(self) -> bool:
        return self.js("return document.fullscreenElement !== null;")

    def status_text(self) -> str:
        return self.js("return document.getElementById('status').textContent;")

    def exit_status(self) -> str | None:
        return self.js("return document.getElementById('status').dataset.exitStatus ?? null;")

    def said(self) -> tuple[str | None, str]:
        """What the status line tells beside the usage: (the kind of failure
        or notice, or None, and the text)."""
        kind, text = self.js("""
            const s = document.getElementById('status');
            return [s.dataset.failure || s.dataset.notice || null, s.textContent];""")
        return kind, text

    def console(self) -> list[dict[str, Any]]:
        """Everything logged to the console since the last call."""
        return self.driver.get_log("browser")

    def pictures(self, frames: Sequence[int]) -> dict[int, tuple[int, int, bytes]]:
        """Frames by number (counting from 1), as (width, height, RGB rows top
        first), each read just before the next frame cleared it."""
        self.wait(lambda: self.js(
            "return arguments[0].every(n => n in window.__zerthavelTest.pictures);", frames),
            f"frames {frames} to be read")
        pictures: dict[int, tuple[int, int, bytes]] = {}
        for frame in frames:
            p = self.js("return window.__zerthavelTest.pictures[arguments[0]];", frame)
            rgba = base64.b64decode(p["rgba"])
            width, height = p["width"], p["height"]
            rows: list[bytes] = []
            for y in range(height - 1, -1, -1):  # GL's rows run bottom up
                row = rgba[y * width * 4:(y + 1) * width * 4]
                rows.append(bytes(b for i, b in enumerate(row) if i % 4 != 3))
            pictures[frame] = (width, height, b"".join(rows))
        return pictures


def quiet_service(chromedriver: str) -> Service:
    """chromedriver with its log discarded: Selenium 4.8 (Debian 12) calls the
    log log_path, later releases log_output."""
    if "log_output" in Service.__init__.__code__.co_varnames:
        return Service(executable_path=chromedriver, log_output=os.devnull)
    return Service(executable_path=chromedriver, log_path=os.devnull)


def instrument_source(capture_frames: Sequence[int] = ()) -> str:
    """instrument.js, to read `capture_frames` (counting from 1)."""
    instrument = (HERE / "instrument.js").read_text()
    wanted = ",".join(str(int(n)) for n in capture_frames)
    return instrument + f"\nwindow.__zerthavelTest.wanted = new Set([{wanted}]);\n"


@contextlib.contextmanager
def browser(capture_frames: Sequence[int] = (), arguments: Sequence[str] = (),
            phone: bool = False) -> Iterator[webdriver.Chrome]:
    """A fresh headless Chromium (with `arguments` beside the usual ones;
    a phone's with `phone`) that installs the instrument in every page it
    opens."""
    chromedriver = find_program(["chromedriver"], "ZERTHAVEL_CHROMEDRIVER")
    with tempfile.TemporaryDirectory(prefix="zerthavel-web-") as profile:
        driver = webdriver.Chrome(service=quiet_service(chromedriver),
                                  options=chromium_options(profile, arguments, phone))
        try:
            driver.set_script_timeout(PATIENCE)
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": instrument_source(capture_frames)})
            yield driver
        finally:
            driver.quit()


@contextlib.contextmanager
def opened(page_dir: str | Path, capture_frames: Sequence[int] = (),
           arguments: Sequence[str] = (), phone: bool = False) -> Iterator[Page]:
    """The page of `page_dir`, opened in a fresh headless Chromium with the
    instrument installed, its first frame drawn. `capture_frames`: the frames
    to read, counting from 1; `arguments`: Chromium's, beside the usual;
    `phone`: Chromium as a phone's (Phone)."""
    with served(page_dir) as address, browser(capture_frames, arguments, phone) as driver:
        driver.get(address)
        page = Page(driver)
        page.wait_for_frames(1)
        yield page


KEYS = {"Up": Keys.ARROW_UP, "Down": Keys.ARROW_DOWN, "Left": Keys.ARROW_LEFT,
        "Right": Keys.ARROW_RIGHT, "Esc": Keys.ESCAPE, "Space": Keys.SPACE,
        "PageUp": Keys.PAGE_UP, "PageDown": Keys.PAGE_DOWN, "Home": Keys.HOME, "End": Keys.END,
        "Tab": Keys.TAB, "Backspace": Keys.BACKSPACE, "Enter": Keys.ENTER,
        **{f"F{n}": getattr(Keys, f"F{n}") for n in range(1, 13)},
        "Shift": Keys.SHIFT, "Ctrl": Keys.CONTROL, "Alt": Keys.ALT, "Meta": Keys.META}
