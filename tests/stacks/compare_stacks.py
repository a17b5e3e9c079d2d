#!/usr/bin/env python3
"""The program's frames on Mesa's software GL stacks, compared pairwise.

  compare_stacks.py render STACK --program P --capture LIB --renderer R --out DIR
  compare_stacks.py compare A B --out DIR

render runs the program on a private Xvfb in STACK's environment (llvmpipe,
softpipe, or zink on lavapipe) with the frame capture preloaded (LIB) and
saves the frames of FRAMES under DIR/STACK/, with the renderer string that
environment gives (R, a GL_RENDERER probe, run on the same server) and the
frames per second between the first and the last frame saved. A stack whose
environment gives another renderer fails: a silent fallback to llvmpipe
would compare llvmpipe with itself. A stack that is not installed is
skipped, saying what it needs.

compare checks the frames of stacks A and B, rendered before: the same
pixels covered (not black) on both, and every pixel within the pair's
tolerance (TOLERANCES, measured); then that the comparison still rejects a
change of colour just beyond it, planted on A's frames. Skipped when either
stack was skipped.
"""

from __future__ import annotations

import argparse
import fnmatch
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from instruments.frame_capture import Picture, notified, read_ppm
from instruments.processes import xvfb

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests

# Frames at 30, 75, 135 and 300 degrees: the cubes turned to faces and
# edges at different angles to the lights, and a frame near a full turn.
FRAMES = (30, 75, 135, 300)

# What each stack's environment is, what its renderer string looks like
# (a shell pattern), and the file that shows it is installed. Zink names
# the Vulkan device it runs on, lavapipe's "llvmpipe": "zink (llvmpipe
# (LLVM 15.0.6, 256 bits))" in Mesa 22.3, "zink Vulkan 1.4(llvmpipe (LLVM
# 19.1.7, 256 bits) (MESA_LLVMPIPE))" in Mesa 25.0.
STACKS = {
    "llvmpipe": ({"GALLIUM_DRIVER": "llvmpipe"}, "llvmpipe*", None),
    "softpipe": ({"GALLIUM_DRIVER": "softpipe"}, "softpipe*", None),
    # GALLIUM_DRIVER=zink would reach Xvfb's own GLX as well, which then
    # offers no visual; the loader override reaches the client only.
    "zink": ({"MESA_LOADER_DRIVER_OVERRIDE": "zink"}, "zink*(llvmpipe *",
             ("lavapipe, the Vulkan driver on the CPU (mesa-vulkan-drivers)",
              "/usr/share/vulkan/icd.d", "lvp_icd")),
}


@dataclass(frozen=True)
class Tolerance:
    """How far a pair's frames may differ: at most `levels` in any channel,
    on at most `pixels` pixels of a 700 x 500 frame."""
    levels: int
    pixels: int


# Measured on Debian 12 (Mesa 22.3.6) and 13 (Mesa 25.0.7), and for
# llvmpipe and softpipe on Debian testing (Mesa 26), the same counts on all:
# frames FRAMES at 700 x 500, of which the cubes cover 21,343 to 22,944
# pixels. softpipe and zink differ by one level on at most 4 pixels (frame
# 30); llvmpipe, which shades in its own way, differs from either by up to
# 14 levels on at most 18,804 pixels (frame 75). The counts have a margin
# of a few per cent over the worst frame.
TOLERANCES = {
    ("softpipe", "zink"): Tolerance(levels=1, pixels=16),
    ("llvmpipe", "softpipe"): Tolerance(levels=14, pixels=19500),
    ("llvmpipe", "zink"): Tolerance(levels=14, pixels=19500),
}


def stack_environment(stack: str, runtime: str) -> dict[str, str]:
    env = {k: v for k, v in os.environ.items()
           if k not in ("GALLIUM_DRIVER", "MESA_LOADER_DRIVER_OVERRIDE")}
    env.update(STACKS[stack][0], LIBGL_ALWAYS_SOFTWARE="1", XDG_RUNTIME_DIR=runtime)
    return env


def missing_part(stack: str) -> Optional[str]:
    """What the stack needs that is not installed, or None."""
    needed = STACKS[stack][2]
    if needed is None:
        return None
    what, folder, prefix = needed
    if os.path.isdir(folder) and any(n.startswith(prefix) for n in os.listdir(folder)):
        return None
    return what


def stop(process: subprocess.Popen[bytes]) -> None:
    """Ends a process this test started, and its process group."""
    try:
        os.killpg(process.pid, 15)
    except ProcessLookupError:
        pass
    try:
        process.wait(10)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, 9)
        except ProcessLookupError:
            pass
        process.wait()


def render(args: argparse.Namespace) -> int:
    stack = args.stack
    missing = missing_part(stack)
    out = os.path.join(args.out, stack)
    shutil.rmtree(out, ignore_errors=True)
    if missing:
        print(f"{stack}: skipped: {missing} is not installed")
        return SKIP
    os.makedirs(out)
    with tempfile.TemporaryDirectory(prefix="stack-") as scratch:
        runtime = os.path.join(scratch, "runtime")
        os.mkdir(runtime, 0o700)
        env = stack_environment(stack, runtime)
        with xvfb(1024, 768) as display:
            env["DISPLAY"] = display
            probe = subprocess.run([args.renderer], env=env, capture_output=True, text=True,
                                   timeout=60)
            renderer = probe.stdout.strip()
            print(f"{stack}: renderer: {renderer or probe.stderr.strip()}")
            if probe.returncode != 0 or not fnmatch.fnmatchcase(renderer, STACKS[stack][1]):
                print(f"FAILED: the environment of {stack} gives "
                      f"'{renderer or 'no renderer'}'", file=sys.stderr)
                return 1
            prefix = os.path.join(scratch, "frame")
            notice, notify = os.pipe()
            env.update(LD_PRELOAD=args.capture, ZERTHAVEL_CAPTURE_PREFIX=prefix,
                       ZERTHAVEL_CAPTURE_FRAMES=",".join(map(str, FRAMES)),
                       ZERTHAVEL_CAPTURE_NOTIFY_FD=str(notify))
            program = subprocess.Popen([args.program], env=env, start_new_session=True,
                                       pass_fds=[notify], stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE)
            os.close(notify)
            try:
                # A limit for a hang, far above what softpipe takes on a
                # loaded machine.
                outcome = notified(notice, 240)
                if outcome == "ended":
                    said = program.stderr.read().decode() if program.stderr else ""
                    print(f"FAILED: the program ended ({program.wait()}) before "
                          f"frame {FRAMES[-1]}: {said}", file=sys.stderr)
                    return 1
                if outcome == "timeout":
                    print(f"FAILED: frame {FRAMES[-1]} not drawn in 240 s", file=sys.stderr)
                    return 1
            finally:
                os.close(notice)
                stop(program)
        first, last = (os.stat(f"{prefix}-{n}.ppm").st_mtime_ns for n in (FRAMES[0], FRAMES[-1]))
        fps = (FRAMES[-1] - FRAMES[0]) / max((last - first) / 1e9, 1e-9)
        for n in FRAMES:
            shutil.move(f"{prefix}-{n}.ppm", os.path.join(out, f"frame-{n}.ppm"))
    with open(os.path.join(out, "renderer.txt"), "w") as f:
        f.write(renderer + "\n")
    with open(os.path.join(out, "fps.txt"), "w") as f:
        f.write(f"{fps:.1f}\n")
    print(f"{stack}: frames {', '.join(map(str, FRAMES))} saved; "
          f"{fps:.1f} frames/s between frames {FRAMES[0]} and {FRAMES[-1]}")
    return 0


@dataclass(frozen=True)
class Difference:
    covered_only_a: int
    covered_only_b: int
    unequal: int      # pixels differing in any channel
    largest: int      # the largest difference of a channel, in levels
    beyond: int       # pixels differing by more than the tolerance's levels

    def within(self, tolerance: Tolerance) -> bool:
        return (self.covered_only_a == 0 and self.covered_only_b == 0
                and self.largest <= tolerance.levels and self.unequal <= tolerance.pixels)

    def __str__(self) -> str:
        return (f"{self.unequal} pixels unequal, up to {self.largest} levels, "
                f"{self.beyond} beyond the tolerance's levels; covered by one only: "
                f"{self.covered_only_a} + {self.covered_only_b}")


def difference(a: Picture, b: Picture, levels: int) -> Difference:
    if a[:2] != b[:2]:
        raise AssertionError(f"frames of {a[0]} x {a[1]} and {b[0]} x {b[1]} pixels")
    pa, pb = a[2], b[2]
    only_a = only_b = unequal = largest = beyond = 0
    for i in range(0, len(pa), 3):
        ca, cb = pa[i:i + 3], pb[i:i + 3]
        if ca == cb:
            continue
        covered_a, covered_b = any(ca), any(cb)
        if covered_a != covered_b:
            if covered_a:
                only_a += 1
            else:
                only_b += 1
        d = max(abs(ca[0] - cb[0]), abs(ca[1] - cb[1]), abs(ca[2] - cb[2]))
        unequal += 1
        largest = max(largest, d)
        if d > levels:
            beyond += 1
    return Difference(only_a, only_b, unequal, largest, beyond)


def tinted(picture: Picture, levels: int) -> Picture:
    """The picture with every covered pixel's red moved by `levels` (down
    where it would pass 255): a change of colour of the cubes."""
    width, height, data = picture
    out = bytearray(data)
    for i in range(0, len(out), 3):
        if out[i] or out[i + 1] or out[i + 2]:
            out[i] = out[i] + levels if out[i] + levels <= 255 else out[i] - levels
    return width, height, bytes(out)


def compare(args: argparse.Namespace) -> int:
    a, b = sorted((args.a, args.b))
    tolerance = TOLERANCES[(a, b)]
    skipped = [s for s in (a, b) if not os.path.exists(os.path.join(args.out, s, "renderer.txt"))]
    if skipped:
        print(f"{a} against {b}: skipped: no frames of {' and '.join(skipped)} "
              f"({'; '.join(missing_part(s) or 'its render test did not pass' for s in skipped)})")
        return SKIP
    for s in (a, b):
        with open(os.path.join(args.out, s, "renderer.txt")) as f:
            print(f"{s}: {f.read().strip()}")
    print(f"tolerance: up to {tolerance.levels} levels on up to {tolerance.pixels} pixels")
    failures = []
    for n in FRAMES:
        fa, fb = (read_ppm(Path(args.out, s, f"frame-{n}.ppm")) for s in (a, b))
        lit = sum(1 for i in range(0, len(fa[2]), 3) if any(fa[2][i:i + 3]))
        found = difference(fa, fb, tolerance.levels)
        print(f"frame {n}: {lit} pixels covered; {found}")
        if lit < 10000:
            failures.append(f"frame {n}: {a} covers only {lit} pixels")
        if not found.within(tolerance):
            failures.append(f"frame {n}: {found}")
        # The same frame with the cubes' colour changed by one level more
        # than the pair may differ must not pass as the same.
        planted = difference(tinted(fa, tolerance.levels + 1), fb, tolerance.levels)
        if planted.within(tolerance):
            failures.append(f"frame {n}: a colour change of {tolerance.levels + 1} levels "
                            f"passes: {planted}")
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures), file=sys.stderr)
        return 1
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    r = commands.add_parser("render")
    r.add_argument("stack", choices=STACKS)
    r.add_argument("--program", required=True)
    r.add_argument("--capture", required=True)
    r.add_argument("--renderer", required=True)
    r.add_argument("--out", required=True)
    c = commands.add_parser("compare")
    c.add_argument("a", choices=STACKS)
    c.add_argument("b", choices=STACKS)
    c.add_argument("--out", required=True)
    args = parser.parse_args()
    return render(args) if args.command == "render" else compare(args)


if __name__ == "__main__":
    sys.exit(main())
