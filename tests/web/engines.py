"""The three browser engines the page's cases run in, each opening the page
afresh for a case and reading it back through the same `Page`:

- chromium (Blink): Debian's headless Chromium through chromedriver, the
  instrument installed through CDP before the page's own scripts;
- webkit: WebKitGTK's MiniBrowser through WebKitWebDriver (webkit2gtk-driver),
  driven by the same Selenium, on a private Xvfb;
- gecko: Firefox ESR through Firefox::Marionette (gecko_bridge.pl), on a
  private Xvfb, as headless Firefox has no WebGL.

WebKit and Gecko cannot run a script before the page's own, so they are
served a copy of index.html with the instrument inlined at the top of its
head; neither gives the browser's console to a driver, so a probe inlined
with it records what the page logs, and the server what it could not serve.

`engines.py ENGINE` prints the Debian packages ENGINE lacks here, one a line
(nothing where it is installed)."""

from __future__ import annotations

import contextlib
import http.server
import io
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Any, Callable, Iterator, Optional, Sequence

from selenium import webdriver
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

from instruments import processes, web_page

HERE = Path(__file__).resolve().parent
# The screen (Xvfb) and the browser's window: Chromium's window size, so
# that a case sees the same page in each engine.
SCREEN = (web_page.WINDOW_WIDTH, web_page.WINDOW_HEIGHT)

# Records, in the page, what it logs and every error it does not catch, as
# the entries of Chromium's console log.
CONSOLE_PROBE = """
(function () {
  'use strict';
  const entries = [];
  window.__zerthavelConsole = entries;
  const levels = {log: 'INFO', info: 'INFO', debug: 'DEBUG', warn: 'WARNING', error: 'SEVERE'};
  Object.keys(levels).forEach(function (name) {
    const original = console[name];
    console[name] = function () {
      entries.push({level: levels[name], message: Array.from(arguments).map(String).join(' ')});
      return original.apply(console, arguments);
    };
  });
  window.addEventListener('error', function (event) {
    const target = event.target && (event.target.src || event.target.href);
    entries.push({level: 'SEVERE',
                  message: event.message || 'could not load ' + (target || event.target)});
  }, true);
  window.addEventListener('unhandledrejection', function (event) {
    entries.push({level: 'SEVERE', message: 'unhandled rejection: ' + event.reason});
  });
})();
"""

Entry = dict[str, Any]


class EnginePage(web_page.Page):
    """A page in any engine: keys, tabs and the console through the engine's
    own means, the rest through scripts as in Chromium."""

    def __init__(self, driver: Any, engine: "Engine", unserved: Optional[list[str]] = None):
        super().__init__(driver)
        self.engine = engine
        self.unserved = unserved if unserved is not None else []
        # Everything the console showed, for a failure's evidence.
        self.seen: list[Entry] = []

    def key_actions(self, actions: Sequence[tuple[str, str]]) -> None:
        chain = ActionChains(self.driver)
        for kind, key in actions:
            (chain.key_down if kind == "down" else chain.key_up)(key)
        chain.perform()

    def press(self, *keys: str, held: Sequence[str] = ()) -> None:
        actions = [("down", m) for m in held]
        for key in keys:
            actions += [("down", key), ("up", key)]
        self.key_actions(actions + [("up", m) for m in reversed(held)])

    def press_together(self, first: str, second: str) -> None:
        self.key_actions([("down", first), ("down", second), ("up", second), ("up", first)])

    def click_canvas(self) -> None:
        """A click of the mouse on the canvas."""
        canvas = self.driver.find_element(By.TAG_NAME, "canvas")
        ActionChains(self.driver).click(canvas).perform()

    def new_tab(self) -> str:
        """Opens a blank tab in front of this one; returns this one's handle."""
        shown: str = self.driver.current_window_handle
        self.driver.switch_to.new_window("tab")
        return shown

    def show_tab(self, handle: str) -> None:
        self.driver.switch_to.window(handle)

    def console(self) -> list[Entry]:
        if self.engine.name == "chromium":
            entries: list[Entry] = super().console()
        else:
            entries = self.js("""
                const entries = window.__zerthavelConsole || [];
                return entries.splice(0, entries.length);""") or []
        entries += [{"level": "SEVERE", "message": u} for u in self.unserved]
        del self.unserved[:]
        self.seen += entries
        return entries


def instrumented_handler(instrument: str, unserved: list[str],
                         base: type[http.server.SimpleHTTPRequestHandler] = web_page.QuietHandler,
                         extra: Callable[[Any], str] = lambda _handler: ""
                         ) -> type[http.server.SimpleHTTPRequestHandler]:
    """A handler of `base` that serves index.html with `instrument` (and what
    `extra` gives for the request) inlined first in its head, and notes in
    `unserved` every request it answers with an error."""

    class Handler(base):  # type: ignore[valid-type,misc]
        def send_head(self) -> Any:
            if not self.path.split("?")[0].endswith("/index.html"):
                return super().send_head()
            path = Path(self.translate_path(self.path))
            if not path.is_file():
                return super().send_head()
            text = path.read_text(encoding="utf-8")
            script = f"<head>\n<script>{instrument}\n{extra(self)}</script>"
            data = text.replace("<head>", script, 1).encode("utf-8")
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            return io.BytesIO(data)

        def log_request(self, code: Any = "-", size: Any = "-") -> None:
            if str(code).isdigit() and int(code) >= 400:
                unserved.append(f"{self.path}: HTTP {code}")

    return Handler


class Engine:
    """One browser engine: whether it is installed, and a fresh browser with
    the page open for each case."""

    name = ""
    label = ""
    page_class: type[EnginePage] = EnginePage

    def missing(self) -> list[str]:
        """What this machine lacks for the engine, as Debian's packages."""
        raise NotImplementedError

    def driver(self, display: str, webgl: bool) -> contextlib.AbstractContextManager[Any]:
        raise NotImplementedError

    @contextlib.contextmanager
    def browser(self, webgl: bool = True) -> Iterator[Any]:
        """A fresh browser on a private X display of its own; with WebGL
        turned off in its settings unless `webgl`."""
        with processes.xvfb(*SCREEN) as display, self.driver(display, webgl) as driver:
            yield driver

    @contextlib.contextmanager
    def opened(self, page_dir: Path, capture_frames: Sequence[int] = (),
               phone: bool = False) -> Iterator[EnginePage]:
        """The page open, the instrument in it, its first frame drawn; in a
        phone's browser with `phone`, which only Chromium emulates."""
        if phone:
            raise RuntimeError(f"{self.label} emulates no phone")
        unserved: list[str] = []
        instrument = CONSOLE_PROBE + web_page.instrument_source(capture_frames)
        handler = instrumented_handler(instrument, unserved)
        with web_page.served(str(page_dir), handler) as address, self.browser() as driver:
            driver.get(address)
            page = self.page_class(driver, self, unserved)
            page.wait_for_frames(1)
            yield page


def browser_environment(display: str) -> dict[str, str]:
    """WebGL drawn by Mesa's llvmpipe on the private display."""
    return dict(processes.gl_environment(display), GDK_BACKEND="x11")


class Chromium(Engine):
    name, label = "chromium", "Chromium (Blink)"
    # The page composited in software: with SwiftShader compositing too, one
    # open page keeps two cores busy at 60 frames a second, where the cases
    # run beside others on machines of two. WebGL is still SwiftShader's, in
    # the GPU process; the compositor reads each of its frames back, which
    # Chromium says once a page (conftest.py's READ_PIXELS_STALL).
    ARGUMENTS = ("--disable-gpu-compositing",)

    def missing(self) -> list[str]:
        return [p for p, programs in (("chromium", ["chromium", "chromium-browser"]),
                                      ("chromium-driver", ["chromedriver"]))
                if not any(shutil.which(n) for n in programs)]

    @contextlib.contextmanager
    def opened(self, page_dir: Path, capture_frames: Sequence[int] = (),
               phone: bool = False) -> Iterator[EnginePage]:
        with web_page.opened(str(page_dir), capture_frames=capture_frames,
                             arguments=self.ARGUMENTS, phone=phone) as page:
            yield EnginePage(page.driver, self)

    @contextlib.contextmanager
    def browser(self, webgl: bool = True) -> Iterator[Any]:
        arguments = self.ARGUMENTS + (() if webgl else ("--disable-webgl",))
        with web_page.browser(arguments=arguments) as driver:
            yield driver


def minibrowser() -> Optional[Path]:
    if os.environ.get("ZERTHAVEL_MINIBROWSER"):
        return Path(os.environ["ZERTHAVEL_MINIBROWSER"])
    for found in sorted(Path("/usr/lib").glob("*/webkit2gtk-4.*/MiniBrowser"), reverse=True):
        return found
    return None


class WebKit(Engine):
    name, label = "webkit", "WebKitGTK"

    def missing(self) -> list[str]:
        return ([] if shutil.which("WebKitWebDriver") and minibrowser() else
                ["webkit2gtk-driver"]) + ([] if shutil.which("Xvfb") else ["xvfb"])

    @contextlib.contextmanager
    def driver(self, display: str, webgl: bool) -> Iterator[Any]:
        options = webdriver.WebKitGTKOptions()
        options.binary_location = str(minibrowser())
        options.add_argument("--automation")
        if not webgl:
            options.add_argument("--enable-webgl=false")
        saved = dict(os.environ)
        # WebKitWebDriver starts MiniBrowser with its own environment.
        os.environ.update(browser_environment(display))
        try:
            # Selenium 4.8's WebKitGTK takes the driver's path, not a Service.
            driver = webdriver.WebKitGTK(executable_path=shutil.which("WebKitWebDriver"),
                                         options=options, service_log_path=os.devnull)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        try:
            driver.set_script_timeout(web_page.PATIENCE)
            # Under a bare X server full screen is the window's size.
            driver.set_window_rect(0, 0, *SCREEN)
            yield driver
        finally:
            driver.quit()


class GeckoDriver:
    """The few of Selenium's WebDriver calls the cases make, answered by
    Firefox through gecko_bridge.pl."""

    def __init__(self, process: subprocess.Popen[bytes]):
        self.process = process
        self.switch_to = self
        ready = self.receive()
        if not ready.get("ready"):
            raise RuntimeError(f"Firefox did not start: {ready}")

    def receive(self) -> dict[str, Any]:
        assert self.process.stdout is not None
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("gecko_bridge.pl ended; Firefox::Marionette said what on stderr")
        answer: dict[str, Any] = json.loads(line)
        return answer

    def ask(self, op: str, **fields: Any) -> Any:
        assert self.process.stdin is not None
        self.process.stdin.write(json.dumps(dict(fields, op=op)).encode() + b"\n")
        self.process.stdin.flush()
        answer = self.receive()
        if "error" in answer:
            raise RuntimeError(f"Firefox: {op}: {answer['error'].strip()}")
        return answer.get("value")

    def execute_script(self, source: str, *arguments: Any) -> Any:
        return self.ask("script", source=source, args=list(arguments))

    def get(self, url: str) -> None:
        self.ask("go", url=url)

    @property
    def title(self) -> str:
        return str(self.ask("title"))

    @property
    def current_window_handle(self) -> str:
        return str(self.ask("handle"))

    def new_window(self, _kind: str) -> None:
        self.window(self.ask("new_tab"))

    def window(self, handle: str) -> None:
        self.ask("switch", handle=handle)

    def keys(self, actions: Sequence[tuple[str, str]]) -> None:
        self.ask("keys", actions=[list(a) for a in actions])


class GeckoPage(EnginePage):
    def key_actions(self, actions: Sequence[tuple[str, str]]) -> None:
        self.driver.keys(actions)

    def click_canvas(self) -> None:
        self.driver.ask("click", tag="canvas")


class Gecko(Engine):
    name, label = "gecko", "Firefox ESR (Gecko)"
    page_class = GeckoPage

    def missing(self) -> list[str]:
        found = subprocess.run(["perl", "-MFirefox::Marionette", "-e", "1"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        return ([] if shutil.which("firefox-esr") or shutil.which("firefox") else ["firefox-esr"]) \
            + ([] if found == 0 else ["libfirefox-marionette-perl"]) \
            + ([] if shutil.which("Xvfb") else ["xvfb"])

    @contextlib.contextmanager
    def driver(self, display: str, webgl: bool) -> Iterator[Any]:
        # Its own process group: ending it ends Firefox with it.
        process = subprocess.Popen(
            ["perl", str(HERE / "gecko_bridge.pl"), *map(str, SCREEN),
             *([] if webgl else ["webgl.disabled=true"])],
            env=browser_environment(display), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
            start_new_session=True)
        try:
            yield GeckoDriver(process)
        finally:
            assert process.stdin is not None
            with contextlib.suppress(BrokenPipeError):
                process.stdin.close()  # the bridge quits Firefox
            try:
                process.wait(30)
            except subprocess.TimeoutExpired:
                pass
            processes.stop(process)


ENGINES: dict[str, Engine] = {e.name: e for e in (Chromium(), WebKit(), Gecko())}

# What a case needs beyond the page (its `needs` marks), and why an engine
# without it cannot run the case.
NEEDS = {
    "keyboard-lock": "no Keyboard Lock: the first Esc in full screen only leaves full screen, "
                     "and the page never sees it",
    "cdp-metrics": "the device pixel ratio of an open page changes only through Chromium's CDP "
                   "(Emulation.setDeviceMetricsOverride)",
    "permissions-policy-header": "a Permissions-Policy header does not refuse full screen "
                                 "(the page goes full screen)",
    "page-hidden-by-a-tab": "a tab WebDriver opens stays behind the page: the page is still "
                            "shown (visibilityState visible), the new tab hidden",
    "phone": "no phone to emulate: only Chromium's driver gives a page a phone's screen, pixel "
             "ratio and touch (mobileEmulation)",
}
ENGINE_HAS: dict[str, set[str]] = {"chromium": set(NEEDS), "webkit": set(),
                                   "gecko": {"page-hidden-by-a-tab"}}


if __name__ == "__main__":
    # engines.py ENGINE: the Debian packages the engine lacks here, one a line.
    if len(sys.argv) != 2 or sys.argv[1] not in ENGINES:
        sys.exit(f"usage: {sys.argv[0]} {'|'.join(ENGINES)}")
    print("\n".join(ENGINES[sys.argv[1]].missing()))
