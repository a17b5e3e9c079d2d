"""The processes the benchmark and the web page's tests start: a private
Xvfb and the programs they measure or compare with, each a context manager,
so that none outlives the block that started it, however the block ends
(an error, Ctrl-C, SIGTERM turned into an exception by the driver)."""

import contextlib
import mmap
import os
import signal
import struct
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator, Mapping, Sequence

TICKS = os.sysconf("SC_CLK_TCK")


@dataclass(frozen=True)
class Build:
    """The build tree that holds the programs and the preloaded libraries."""

    root: str | Path

    def path(self, *parts: str) -> Path:
        return Path(self.root, *parts)

    @property
    def swap_counter(self) -> Path:
        return self.path("instruments", "preload", "libswap_counter.so")

    @property
    def frame_capture(self) -> Path:
        return self.path("instruments", "preload", "libframe_capture.so")

    def program(self, name: str) -> tuple[list[str | Path], str]:
        """The command line and window title of a program by its short name."""
        programs: Mapping[str, tuple[list[str | Path], str]] = {
            "zerthavel": ([self.path("zerthavel")], "Zerthavel"),
            "cheapest": ([self.path("bench", "cheapest_same_picture")], "cheapest-same-picture"),
            "clear_swap": ([self.path("bench", "clear_swap")], "clear-swap"),
            "glxgears": (["glxgears"], "glxgears"),
        }
        return programs[name]


def gl_environment(display: str, **variables: str) -> dict[str, str]:
    """The environment for a GL program on `display`, drawn by llvmpipe."""
    return dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1",
                GALLIUM_DRIVER="llvmpipe", **variables)


def signal_group(process: subprocess.Popen[bytes], number: int) -> None:
    try:
        os.killpg(process.pid, number)
    except ProcessLookupError:
        pass  # the group is gone already


def stop(process: subprocess.Popen[bytes]) -> None:
    """Ends a process, and whatever it started (a launcher's program): the
    process group it leads gets SIGTERM, and SIGKILL after 10 s or once the
    process is gone, for anything left of it."""
    signal_group(process, signal.SIGTERM)
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        pass
    signal_group(process, signal.SIGKILL)
    process.wait()


@contextlib.contextmanager
def running(command: Sequence[str | Path], env: Mapping[str, str] | None = None,
            pass_fds: Sequence[int] = ()) -> Iterator[subprocess.Popen[bytes]]:
    """The process of `command` in a process group of its own, output
    discarded, ended with all of its group when the block ends."""
    process = subprocess.Popen(command, env=env, pass_fds=pass_fds, start_new_session=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        yield process
    finally:
        stop(process)


@contextlib.contextmanager
def xvfb(width: int, height: int) -> Iterator[str]:
    """A private Xvfb with one screen of width x height; yields its display
    name. Xvfb picks a free display and writes its number to a pipe."""
    read, write = os.pipe()
    write_open = True
    try:
        with running(["Xvfb", "-displayfd", str(write), "-screen", "0",
                      f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                     pass_fds=[write]):
            os.close(write)
            write_open = False
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read, 16)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
            yield ":" + number.decode().strip()
    finally:
        os.close(read)
        if write_open:
            os.close(write)


def xdotool(display: str, *words: str) -> None:
    subprocess.run(["xdotool", *words], env=dict(os.environ, DISPLAY=display), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


class CountedRun:
    """One running program with the swap counter preloaded: frames counted
    from outside through a small file that the counter maps too."""

    def __init__(self, process: subprocess.Popen[bytes], counter: mmap.mmap, title: str,
                 display: str, started_ns: int) -> None:
        self.process = process
        self.title = title
        self.display = display
        self.started_ns = started_ns  # CLOCK_MONOTONIC, as the counter's
        self._counter = counter

    def swaps(self) -> int:
        count: int = struct.unpack_from("<Q", self._counter, 0)[0]
        return count

    def first_swap_ns(self) -> int:
        at: int = struct.unpack_from("<q", self._counter, 8)[0]
        return at

    def wait_for_frames(self, count: int, timeout: float) -> None:
        deadline = time.monotonic() + timeout
        while self.swaps() < count:
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{self.title}: no frames")
            time.sleep(0.005)

    def press(self, key: str) -> None:
        # Through XTEST to the window under the pointer, as on a bare server
        # the focus follows the pointer.
        xdotool(self.display, "mousemove", "50", "50", "key", key)

    def resize(self, width: int, height: int) -> None:
        xdotool(self.display, "search", "--sync", "--name", f"^{self.title}$", "windowsize",
                str(width), str(height))

    def proc_file(self, name: str) -> str:
        """The program's /proc/PID/NAME. A program that has ended (its file
        gone, or ESRCH between the open and the read) has no measurement
        left to give: that is said as such, not as an I/O error."""
        try:
            return (Path("/proc") / str(self.process.pid) / name).read_text()
        except (FileNotFoundError, ProcessLookupError):
            raise RuntimeError(f"{self.title}: ended while it was measured") from None

    def cpu_seconds(self) -> float:
        fields = self.proc_file("stat").rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / TICKS

    def status_kb(self, key: str) -> int:
        """A line of /proc/PID/status in kB, such as VmRSS or VmHWM."""
        for line in self.proc_file("status").splitlines():
            if line.startswith(key + ":"):
                return int(line.split()[1])
        return 0


@contextlib.contextmanager
def counted_run(build: Build, display: str, name: str, threads: int | None = None,
                size: tuple[int, int] | None = None, full_screen: bool = False,
                launcher: Sequence[str] = ()) -> Iterator[CountedRun]:
    """Starts a program with the swap counter preloaded and waits for its
    first frame; then sizes it, or makes it full screen with the Up key.
    `threads` sets LP_NUM_THREADS, left unset otherwise; `launcher` is put
    before the command (valgrind, apitrace)."""
    command, title = build.program(name)
    command = [*launcher, *command]
    if name == "glxgears":
        if full_screen:
            command += ["-fullscreen"]
        elif size:
            command += ["-geometry", f"{size[0]}x{size[1]}+0+0"]
    with tempfile.NamedTemporaryFile(prefix="swaps-") as counter_file:
        counter_file.write(b"\0" * 16)
        counter_file.flush()
        env = gl_environment(display, LD_PRELOAD=str(build.swap_counter),
                             ZERTHAVEL_SWAP_COUNTER=counter_file.name)
        env.pop("LP_NUM_THREADS", None)
        if threads is not None:
            env["LP_NUM_THREADS"] = str(threads)
        with mmap.mmap(counter_file.fileno(), 16) as counter:
            started_ns = time.monotonic_ns()
            with running(command, env=env) as process:
                run = CountedRun(process, counter, title, display, started_ns)
                run.wait_for_frames(1, 30)
                if name != "glxgears" and size:
                    run.resize(*size)
                if name != "glxgears" and full_screen:
                    run.press("Up")
                yield run
