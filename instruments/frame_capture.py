"""Runs a program with the frame capture preloaded (preload/frame_capture.cpp
beside this package) and returns the frames asked for: for the benchmark's
picture check and the web page's tests alike."""

import os
import select
import time
from pathlib import Path
from typing import Iterable

from instruments.processes import Build, gl_environment, running

# A frame as read back: width, height and RGB rows, top row first.
Picture = tuple[int, int, bytes]


def read_ppm(path: Path) -> Picture:
    _magic, size, _depth, pixels = path.read_bytes().split(b"\n", 3)
    width, height = map(int, size.split())
    return width, height, pixels


def notified(notice: int, seconds: float) -> str:
    """Waits on the read end of the pipe whose write end the capture was
    given (ZERTHAVEL_CAPTURE_NOTIFY_FD, and the program no other): "done"
    once the last frame is saved, "ended" if the program went first (every
    write end closed), "timeout" after `seconds`."""
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        readable, _, _ = select.select([notice], [], [], left)
        if readable:
            return "done" if os.read(notice, 1) else "ended"
    return "timeout"


def capture(build: Build, display: str, out: str | Path, name: str,
            frames: Iterable[int]) -> dict[int, Picture]:
    """Runs a program with the frame capture preloaded; returns its frames."""
    frames = tuple(frames)
    prefix = Path(out) / f"picture-{name}"
    done = prefix.with_name(prefix.name + ".done")
    notice, notify = os.pipe()
    env = gl_environment(display, LD_PRELOAD=str(build.frame_capture),
                         ZERTHAVEL_CAPTURE_FRAMES=",".join(map(str, frames)),
                         ZERTHAVEL_CAPTURE_PREFIX=str(prefix),
                         ZERTHAVEL_CAPTURE_NOTIFY_FD=str(notify))
    done.unlink(missing_ok=True)
    try:
        with running(build.program(name)[0], env=env, pass_fds=[notify]):
            os.close(notify)
            notify = -1
            if notified(notice, 60) != "done":
                raise RuntimeError(f"{name}: frames {frames} not captured")
    finally:
        os.close(notice)
        if notify >= 0:
            os.close(notify)
    done.unlink()
    return {frame: read_ppm(prefix.with_name(f"{prefix.name}-{frame}.ppm")) for frame in frames}
