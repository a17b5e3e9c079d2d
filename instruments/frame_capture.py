"""Runs a program with the frame capture preloaded (preload/frame_capture.cpp
beside this package) and returns the frames asked for: for the benchmark's
picture check and the web page's tests alike."""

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


def capture(build: Build, display: str, out: str | Path, name: str,
            frames: Iterable[int]) -> dict[int, Picture]:
    """Runs a program with the frame capture preloaded; returns its frames."""
    frames = tuple(frames)
    prefix = Path(out) / f"picture-{name}"
    done = prefix.with_name(prefix.name + ".done")
    env = gl_environment(display, LD_PRELOAD=str(build.frame_capture),
                         ZERTHAVEL_CAPTURE_FRAMES=",".join(map(str, frames)),
                         ZERTHAVEL_CAPTURE_PREFIX=str(prefix))
    done.unlink(missing_ok=True)
    with running(build.program(name)[0], env=env) as process:
        deadline = time.monotonic() + 60
        while not done.exists():
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{name}: frames {frames} not captured")
            time.sleep(0.01)
    done.unlink()
    return {frame: read_ppm(prefix.with_name(f"{prefix.name}-{frame}.ppm")) for frame in frames}
