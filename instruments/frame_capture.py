"""Runs a program with the frame capture preloaded (preload/frame_capture.cpp
beside this package) and returns the frames asked for: for the benchmark's picture check and the
web page's tests alike."""

import os
import time

from instruments.processes import gl_environment, running


def read_ppm(path):
    with open(path, "rb") as f:
        _magic, size, _depth, pixels = f.read().split(b"\n", 3)
    width, height = map(int, size.split())
    return width, height, pixels


def capture(build, display, out, name, frames):
    """Runs a program with the frame capture preloaded; returns its frames."""
    prefix = os.path.join(out, f"picture-{name}")
    env = gl_environment(display, LD_PRELOAD=build.frame_capture,
                         ZERTHAVEL_CAPTURE_FRAMES=",".join(map(str, frames)),
                         ZERTHAVEL_CAPTURE_PREFIX=prefix)
    if os.path.exists(prefix + ".done"):
        os.remove(prefix + ".done")
    with running(build.program(name)[0], env=env) as process:
        deadline = time.monotonic() + 60
        while not os.path.exists(prefix + ".done"):
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{name}: frames {frames} not captured")
            time.sleep(0.01)
    os.remove(prefix + ".done")
    return {frame: read_ppm(f"{prefix}-{frame}.ppm") for frame in frames}
