#!/usr/bin/env python3
"""Lists the processes that fork while they have more than one thread.

    ci/threaded-forks.py [--keep TRACE] -- COMMAND [ARG...]

Runs COMMAND (a ctest run, say) under strace, following every process it
starts, and prints each program that forked (a clone without CLONE_THREAD,
fork or vfork) while other threads of its own were alive, with how often;
exit status 1 if there was any, 0 if none.

Why: qemu-user 7.2, which runs the arm64 machine's programs, can deadlock
the child of such a fork before it reaches exec (a lock of the emulator's
own, held by another thread at the fork). A test that waits on such a child
then hangs however long it waits. Run on this machine's native programs, the
same code paths fork the same way, so this shows which of them are exposed.
Needs strace (Debian's strace package).
"""

import argparse
import collections
import re
import subprocess
import sys
import tempfile
from collections.abc import Iterable
from pathlib import Path

LINE = re.compile(r"^(\d+)\s+(.*)$")
CALL = re.compile(r"^(clone3?|fork|vfork)\((.*)\)\s*=\s*(\d+)")
STARTED = re.compile(r"^(clone3?|fork|vfork)\((.*)<unfinished \.\.\.>")
RESUMED = re.compile(r"^<\.\.\. (clone3?|fork|vfork) resumed>(.*?)=\s*(\d+)\s*$")
EXEC = re.compile(r'^execve\("([^"]*)", (\[.*?\])')


def analyse(trace: Iterable[str]) -> tuple[collections.Counter[str], dict[str, str]]:
    """Counts, per program, the forks made while it had other live threads;
    and, per program, the arguments of one of its runs."""
    group: dict[int, int] = {}  # thread id -> the process (thread group) it belongs to
    live: collections.defaultdict[int, set[int]] = collections.defaultdict(set)  # its live threads
    program: dict[int, str] = {}  # process -> what it runs
    pending: dict[tuple[str, int], str] = {}  # (call, thread id) -> an unfinished call's start
    found: collections.Counter[str] = collections.Counter()
    example: dict[str, str] = {}  # program -> the arguments of one of its runs
    for raw in trace:
        match = LINE.match(raw)
        if not match:
            continue
        tid, rest = int(match.group(1)), match.group(2).rstrip()
        process = group.setdefault(tid, tid)
        live[process].add(tid)
        if rest.startswith("execve("):
            pending[("exec", tid)] = rest
        if rest.endswith("= 0") and (
            rest.startswith("execve(") or rest.startswith("<... execve resumed>")
        ):
            exe = EXEC.match(pending.get(("exec", tid), ""))
            program[process] = exe.group(1) if exe else "?"
            example[exe.group(1) if exe else "?"] = exe.group(2)[:160] if exe else ""
            live[process] = {tid}  # exec leaves the calling thread alone
        if rest.startswith("+++ exited") or rest.startswith("+++ killed"):
            live[process].discard(tid)
        started = STARTED.match(rest)
        if started:
            pending[("clone", tid)] = started.group(2)
        call = CALL.match(rest)
        resumed = RESUMED.match(rest)
        if resumed:
            call, flags = resumed, pending.pop(("clone", tid), "") + resumed.group(2)
        elif call:
            flags = call.group(2)
        if not call:
            continue
        child = int(call.group(3))
        if "CLONE_THREAD" in flags:
            group[child] = process
            live[process].add(child)
            continue
        group[child] = child
        live[child] = {child}
        program[child] = program.get(process, "?")
        if len(live[process]) > 1:
            found[program.get(process, "?")] += 1
    return found, example


def main() -> int:
    parser = argparse.ArgumentParser(
        description=(__doc__ or "").split("\n\n")[0],
        usage="%(prog)s [--keep TRACE] -- COMMAND [ARG...]",
    )
    parser.add_argument("--keep", help="keep strace's output in this file")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    with tempfile.TemporaryDirectory() as scratch:
        trace_file = Path(args.keep) if args.keep else Path(scratch) / "trace"
        status = subprocess.call(
            ["strace", "-f", "-qq", "-s", "120", "-e", "signal=none",
             "-e", "trace=clone,clone3,fork,vfork,execve", "-o", str(trace_file)]
            + command
        )
        with trace_file.open(errors="replace") as trace:
            found, example = analyse(trace)
    for exe, count in found.most_common():
        print(f"{count:5d} fork(s) while threaded: {exe}, as in {example.get(exe, '')}")
    print(f"{sum(found.values())} fork(s) while threaded in all"
          f" (the command exited {status})")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
