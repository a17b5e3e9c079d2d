"""What the page's cases (web_cases.py) stand on, as pytest's fixtures and
hooks: the run's options (--page, --build, --artifacts), the browser engine
every case is parametrized over (chromium, webkit, gecko), the page opened
afresh in it, as a desktop's or, in Chromium alone, as a phone's, and the
evidence a failing case leaves.

A case the engine cannot make is skipped, saying why; a run whose cases were
all skipped ends with status 77, ctest's SKIP_RETURN_CODE for them. A failing
case leaves the canvas, the console and the page's state in
ARTIFACTS/web_ENGINE_CASE/, and names that folder in its report and as the
property `evidence` of its case in pytest's JUnit record."""

from __future__ import annotations

import base64
import json
import os
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator, Optional

import pytest

import engines

# ctest's SKIP_RETURN_CODE for the cases' tests.
SKIPPED = 77

READ_PIXELS_STALL = "GPU stall due to ReadPixels"


def pytest_addoption(parser: pytest.Parser) -> None:
    group = parser.getgroup("zerthavel", "the page's cases")
    group.addoption("--page", type=Path, default=Path("build/web"),
                    help="the built page's folder (index.html); default: build/web")
    group.addoption("--build", type=Path, help="the Linux build tree, for the picture cases")
    group.addoption("--artifacts", type=Path,
                    help="where a failing case leaves its evidence (ZERTHAVEL_TEST_ARTIFACTS "
                         "names another; default: test-artifacts/ of --build)")


@dataclass
class Run:
    """The run's settings, from the command line."""

    page_dir: Path
    build_dir: Optional[Path]
    artifacts: Path


@pytest.fixture(scope="session")
def run(pytestconfig: pytest.Config) -> Run:
    build: Optional[Path] = pytestconfig.getoption("build")
    artifacts = Path(os.environ.get("ZERTHAVEL_TEST_ARTIFACTS")
                     or pytestconfig.getoption("artifacts")
                     or (build or Path(".")) / "test-artifacts")
    return Run(pytestconfig.getoption("page"), build, artifacts)


def case_name(item: pytest.Item) -> str:
    """The case's name, its ctest test's: the method's, or for a row of a
    table, the row's (its id after the engine's)."""
    callspec = getattr(item, "callspec", None)
    row = callspec.id.partition("-")[2] if callspec is not None else ""
    return row or getattr(item, "originalname", item.name)


def write_evidence(folder: Path, error: str, page: Optional[engines.EnginePage],
                   engine: str) -> None:
    """What a failing case leaves: the error, and of its page the canvas as
    PNG, the console and the state the cases read. Each part on its own, as
    a page that failed may no longer answer."""
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "error.txt").write_text(error)
    if page is None:
        return
    shown: engines.EnginePage = page

    def attempt(name: str, make: Callable[[], bytes]) -> None:
        try:
            (folder / name).write_bytes(make())
        except Exception as failure:  # noqa: BLE001 - said in the file instead
            (folder / name).with_suffix(".unreadable.txt").write_text(
                f"could not read it: {type(failure).__name__}: {failure}\n")

    def canvas_png() -> bytes:
        url = shown.js("return document.querySelector('canvas').toDataURL('image/png');")
        return base64.b64decode(str(url).split(",", 1)[1])

    def console() -> bytes:
        shown.console()
        return "".join(f"{e.get('level')}: {e.get('message')}\n" for e in shown.seen).encode()

    def state() -> bytes:
        said = shown.said()
        return json.dumps({
            "engine": engine, "url": shown.js("return location.href;"),
            "status line": shown.status_text(), "said": {"kind": said[0], "text": said[1]},
            "exit status": shown.exit_status(), "canvas": shown.canvas(),
            "frames": shown.frames(), "display refreshes": shown.refreshes(),
            "full-screen changes": shown.state("fullScreenChanges"),
            "visibility": shown.state("visibility"),
            "frames outside a refresh": shown.state("clearsOutsideRefresh"),
        }, indent=2).encode() + b"\n"

    attempt("canvas.png", canvas_png)
    attempt("console.txt", console)
    attempt("state.json", state)


class Evidence:
    """Where a case's failure is left, with the page whose state it shows
    (set by the page's fixture, or by a case that opens browsers of its
    own)."""

    def __init__(self, item: pytest.Item, run: Run, engine: str):
        self.item = item
        self.run = run
        self.engine = engine
        self.page: Optional[engines.EnginePage] = None

    def leave(self, error: str, part: str = "") -> Path:
        """The failure's evidence in the case's folder (its `part`'s, for a
        case of several parts), named in pytest's JUnit record, as a path in
        the Linux build tree where it lies there."""
        name = f"web_{self.engine}_{case_name(self.item)}"
        folder = self.run.artifacts / (name + (f"_{part.replace(' ', '_')}" if part else ""))
        write_evidence(folder, error, self.page, self.engine)
        shown = folder
        if self.run.build_dir is not None and folder.resolve().is_relative_to(
                self.run.build_dir.resolve()):
            shown = folder.resolve().relative_to(self.run.build_dir.resolve())
        self.item.user_properties.append(("evidence", str(shown)))
        return folder


# Each case's evidence, by its node id.
EVIDENCE: dict[str, Evidence] = {}


@pytest.fixture
def evidence(request: pytest.FixtureRequest, run: Run) -> Evidence:
    """The case's evidence, which a failure leaves while its page is still
    open: pytest reports the case's body before its fixtures close the
    page."""
    found = Evidence(request.node, run, request.node.callspec.params["engine"])
    EVIDENCE[request.node.nodeid] = found
    return found


@pytest.hookimpl(tryfirst=True)
def pytest_runtest_logreport(report: pytest.TestReport) -> None:
    found = EVIDENCE.get(report.nodeid)
    # A failure in the teardown, with the page closed, is the page fixture's
    # to leave.
    if report.failed and report.when != "teardown" and found is not None:
        folder = found.leave(report.longreprtext)
        report.sections.append(("the evidence", str(folder)))


@pytest.fixture(params=sorted(engines.ENGINES))
def engine(request: pytest.FixtureRequest, evidence: Evidence) -> engines.Engine:
    """The browser engine; a case that needs what the engine lacks (its
    `needs` marks, and a phone for the phone's page) is skipped, saying why."""
    chosen = engines.ENGINES[request.param]
    needs = [need for marker in request.node.iter_markers("needs") for need in marker.args]
    if "phone_page" in request.fixturenames:
        needs.append("phone")
    for need in needs:
        if need not in engines.ENGINE_HAS[chosen.name]:
            pytest.skip(f"{chosen.label}: {engines.NEEDS[need]}")
    return chosen


@pytest.fixture
def linux_build(run: Run, engine: engines.Engine) -> Path:
    """The Linux build tree whose program the picture cases compare the
    page's frames with (asked for once the engine is known to make the
    case)."""
    if run.build_dir is None:
        pytest.fail("the picture cases need --build")
    return run.build_dir


def expect_console_empty(page: engines.EnginePage) -> None:
    # Chromium's warning, once a page, that a readPixels waited for the GPU:
    # its software compositor's reads of the canvas (engines.Chromium) and
    # the frame capture's, not the page's, which reads none.
    entries = [e for e in page.console()
               if READ_PIXELS_STALL not in str(e.get("message", ""))]
    assert not entries, "the console shows:\n" + "\n".join(
        f"  {e.get('level')}: {e.get('message')}" for e in entries)


def opened(request: pytest.FixtureRequest, engine: engines.Engine, evidence: Evidence,
           run: Run, phone: bool) -> Iterator[engines.EnginePage]:
    """The page open in the engine, its first frame drawn, the frames of the
    case's `capture` mark read as they are drawn; the console empty at the
    end of the case."""
    marker = request.node.get_closest_marker("capture")
    capture = tuple(marker.args) if marker else ()
    with engine.opened(run.page_dir, capture, phone) as page:
        evidence.page = page
        yield page
        try:
            expect_console_empty(page)
        except AssertionError as failure:
            print(f"the evidence: {evidence.leave(f'AssertionError: {failure}')}")
            raise


@pytest.fixture
def page(request: pytest.FixtureRequest, engine: engines.Engine, evidence: Evidence,
         run: Run) -> Iterator[engines.EnginePage]:
    """The page in the engine's browser, on a desktop."""
    yield from opened(request, engine, evidence, run, phone=False)


@pytest.fixture
def phone_page(request: pytest.FixtureRequest, engine: engines.Engine, evidence: Evidence,
               run: Run) -> Iterator[engines.EnginePage]:
    """The page in a phone's browser (web_page.Phone), which only Chromium
    emulates."""
    yield from opened(request, engine, evidence, run, phone=True)


def pytest_sessionstart(session: pytest.Session) -> None:
    # pytest writes its JUnit record at the end: one left by an earlier run
    # must not stand for a run that its time limit ends before then.
    record = session.config.getoption("xmlpath", None)
    if record:
        Path(record).unlink(missing_ok=True)


def pytest_sessionfinish(session: pytest.Session, exitstatus: int) -> None:
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    stats = reporter.stats if reporter is not None else {}
    if exitstatus == 0 and stats.get("skipped") and not stats.get("passed"):
        session.exitstatus = SKIPPED
