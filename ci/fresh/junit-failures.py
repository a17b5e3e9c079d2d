#!/usr/bin/env python3
"""The failing cases of a ctest JUnit record, each with its first failure
lines:  ci/fresh/junit-failures.py JUNIT_XML [LINES]

A case's output is kept whole in the record (tests/CTestCustom.cmake); what
matters of a failure is where it began: the first line that GoogleTest
(": Failure"), unittest ("FAIL:", "ERROR:", "Traceback") or the case's own
deadline ("still running after its limit") begins a failure with, and the
lines after it. A case with no such line shows the end of its output.
Prints nothing when no case failed."""

import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

STARTS = (": Failure", "FAIL:", "ERROR:", "Traceback", "still running after its limit")


def first_failure(output: str, count: int) -> list[str]:
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if any(start in line for start in STARTS):
            return lines[index:index + count]
    return lines[-count:]


def main(arguments: list[str]) -> int:
    if not 1 <= len(arguments) <= 2:
        print(__doc__, file=sys.stderr)
        return 2
    count = int(arguments[1]) if len(arguments) == 2 else 8
    root = ElementTree.parse(Path(arguments[0])).getroot()
    for case in root.iter("testcase"):
        if case.get("status") != "fail" and case.find("failure") is None:
            continue
        print(f"FAILED {case.get('name', '?').split('  #')[0]} ({case.get('time', '?')} s)")
        for line in first_failure(case.findtext("system-out") or "", count):
            print(f"    {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
