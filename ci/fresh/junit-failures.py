#!/usr/bin/env python3
"""The failing cases of a ctest JUnit record, each with its first failure
lines:  ci/fresh/junit-failures.py JUNIT_XML [LINES]

A case's output is kept whole in the record (tests/CTestCustom.cmake). A
GoogleTest case shows every failure of it whole (from its ": Failure" line
to the next line of GoogleTest's own), its behaviours that did not pass,
the waits that gave up and why, and where its evidence was written
("[ EVIDENCE ]" lines). A page's case (web/...) shows each failure's
message whole from pytest's own record of it, the line of the case it
failed on and the folder of its evidence. Any other case shows where its
failure began: the first line that Python ("FAIL:", "ERROR:", "Traceback")
or the case's own deadline ("still running after its limit") begins a
failure with, and the lines after it; with no such line, the end of its
output. Prints nothing when no case failed."""

import re
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from typing import Optional

STARTS = (": Failure", "FAIL:", "ERROR:", "Traceback", "still running after its limit")


def first_failure(output: str, count: int) -> list[str]:
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if any(start in line for start in STARTS):
            return lines[index:index + count]
    return lines[-count:]


# A place in pytest's traceback, FILE:LINE:, and what leads it out of the
# build tree the case ran in.
PLACE_LINE = re.compile(r"(\S+\.py:\d+): ")
PLACE = re.compile(r"^(\.\./)+")


def web_failure(name: str, junit: Path) -> Optional[list[str]]:
    """A page's case's failure, from the record pytest keeps of it beside
    ctest's (tests/web/CMakeLists.txt: pytest-junit/NAME.xml of the build
    tree): each failure's message whole (the assertion's), the line of the
    case it failed on, and the folder its evidence was left in, with what is
    there. None for any other case, or where pytest wrote no record (killed
    at its time limit, say)."""
    record = junit.parent / "pytest-junit" / f"{name}.xml"
    if not name.startswith("web/") or not record.is_file():
        return None
    lines: list[str] = []
    folders: dict[str, None] = {}
    for case in ElementTree.parse(record).getroot().iter("testcase"):
        for failure in case.findall("failure") + case.findall("error"):
            lines += (failure.get("message") or "").splitlines()
            # The case's own place is the last in tests/web.
            places = [PLACE.sub("", found.group(1)) for found in
                      map(PLACE_LINE.match, (failure.text or "").splitlines()) if found]
            in_cases = [place for place in places if place.startswith("tests/web/")]
            if in_cases or places:
                lines.append(f"at {(in_cases or places)[-1]}")
        folders.update((p.get("value") or "", None) for p in case.iter("property")
                       if p.get("name") == "evidence")
    for folder in folders:
        found = junit.parent / folder
        kept = sorted(p.name for p in found.iterdir()) if found.is_dir() else []
        lines.append(f"evidence: {folder}/ of the build tree"
                     + (f" ({', '.join(kept)})" if kept else ""))
    return lines


# GoogleTest's own lines: "[ RUN      ]", "[  FAILED  ]", and the cases'
# "[ BEHAVIOUR ]" and "[ EVIDENCE ]" lines, all of one shape.
GTEST_LINE = re.compile(r"^\[ [ A-Z]+ \]")
# A case's whole failures are kept, up to this many lines: a loop of
# failing checks would otherwise fill the log.
GTEST_MOST_LINES = 400


def gtest_failures(output: str) -> list[str] | None:
    """Every failure of a GoogleTest case whole, what said why a wait gave
    up or the case ran out of time, and where its evidence is; None for
    output that is not GoogleTest's."""
    lines = output.splitlines()
    if not any(line.startswith("[ RUN      ]") for line in lines):
        return None
    kept: list[str] = []
    in_failure = False
    for line in lines:
        if ": Failure" in line or "still running after its limit" in line:
            in_failure = True
        elif GTEST_LINE.match(line):
            in_failure = False
        if (in_failure or line.startswith("[ EVIDENCE ]")
                or "a wait gave up after" in line
                or (line.startswith("[ BEHAVIOUR ]") and not line.endswith(": pass"))):
            kept.append(line)
    if len(kept) > GTEST_MOST_LINES:
        left = len(kept) - GTEST_MOST_LINES
        kept = kept[:GTEST_MOST_LINES] + [f"... {left} more lines in the JUnit record"]
    return kept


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
        output = case.findtext("system-out") or ""
        shown = web_failure(case.get("name", "?"), Path(arguments[0]))
        if shown is None:
            shown = gtest_failures(output)
        for line in first_failure(output, count) if shown is None else shown:
            print(f"    {line}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
