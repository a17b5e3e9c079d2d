#!/usr/bin/env python3
"""Prints, as a Markdown table, what the last test run found:
  ci/results_table.py TABLE [JUNIT_XML...]   (default: build/junit.xml)
TABLE is one of the groups below: desktops (the native program's
behaviours on each desktop), windows (the Windows program under Wine), web.

The record is ctest's JUnit XML, which the test presets write into the
build tree (ctest --output-junit); the cases of several records (a run
and a later one of other cases) make one table. The script knows no test by name: a
case's group is the prefix of its ctest name (wine/, web/, none), its
desktop the end of its gtest name (DESKTOP or DESKTOP_VARIANT, any desktop
of tests/e2e/harness/desktops.tsv), and its rows the behaviours it reports
in its output ("[ BEHAVIOUR ] NAME: pass|fail|not reached"), or, where it
reports none, the case itself. A table has a row per behaviour or case and
a column per desktop (or one "result" column for cases on no desktop),
with the versions of the desktops' packages and their notes from the table.
The web table has a column per browser engine instead (web/CASE is
Chromium's, web/webkit/CASE and web/gecko/CASE the others'), and notes
every reason a case was skipped for, with the cases it kept from running."""

from __future__ import annotations

import csv
import platform
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

TOP = Path(__file__).resolve().parent.parent
DESKTOP_TABLE = TOP / "tests/e2e/harness/desktops.tsv"
# Its columns, in order, as desktop_table.cmake names them.
DESKTOP_COLUMNS = ("name", "label", "packages", "helpers", "own_x", "frames", "placement",
                   "down", "resize", "alt_f4", "every_run", "note")
FREEGLUT_SOURCE = TOP / "build/windows-deps/freeglut/zerthavel-freeglut-source"
MARKER = "[ BEHAVIOUR ] "
PYTEST_SKIP = re.compile(r"SKIPPED \[\d+\] [^ ]+:\d+: (.*)$")
# The column of the cases on no desktop.
RESULT = ""
# Outcomes of one cell, the better first: a cell shows the worst it was given.
RANK = {"yes": 0, "skipped": 1, "not run": 2, "not reached": 3, "**FAILS**": 4}


@dataclass
class Desktop:
    """One row of the desktops' table, with its packages' versions."""

    name: str
    label: str
    versions: str
    note: str


@dataclass
class Case:
    """What one test case of the record says."""

    name: str  # without its group's prefix
    outcome: str
    skip_reason: str
    behaviours: list[tuple[str, str]]  # (behaviour, outcome), as reported


@dataclass
class Table:
    """Cells by row and column, in the order they were first given."""

    rows: list[str] = field(default_factory=list)
    cells: dict[tuple[str, str], str] = field(default_factory=dict)
    columns: set[str] = field(default_factory=set)
    fill: dict[str, str] = field(default_factory=dict)  # column -> its empty cells
    skip_notes: dict[str, str] = field(default_factory=dict)
    # column -> reason -> the cases skipped for it, for the engines' table
    skipped_for: dict[str, dict[str, list[str]]] = field(default_factory=dict)

    def put(self, row: str, column: str, outcome: str) -> None:
        if row not in self.rows:
            self.rows.append(row)
        self.columns.add(column)
        old = self.cells.get((row, column))
        self.cells[(row, column)] = outcome if old is None else worse(old, outcome)


@dataclass
class Group:
    """A table: its cases' ctest prefix, which of its cases make rows
    (reported: only the behaviours reported; cases: every case), the
    packages whose versions it shows beyond its desktops'. A case's column
    is its desktop (place()), or RESULT for a case on none."""

    prefix: str
    rows: str
    packages: tuple[str, ...]
    # Columns by the name's first part instead of by desktop: the engines,
    # the first of them the column of a name without one.
    engines: tuple[tuple[str, str, tuple[str, ...]], ...] = ()


GROUPS = {
    "desktops": Group("", "reported", ()),
    "windows": Group("wine/", "cases", ("wine", "g++-mingw-w64-x86-64-win32")),
    "web": Group("web/", "cases", ("chromium",), (
        ("chromium", "Chromium (Blink)", ("chromium", "chromium-driver")),
        ("webkit", "WebKitGTK (MiniBrowser)", ("libwebkit2gtk-4.1-0", "webkit2gtk-driver")),
        ("gecko", "Firefox ESR (Gecko)", ("firefox-esr", "libfirefox-marionette-perl")),
    )),
}


def worse(a: str, b: str) -> str:
    return a if RANK.get(a, 0) >= RANK.get(b, 0) else b


def cell_text(text: str) -> str:
    return text.replace("|", "\\|")


def version(package: str) -> str:
    query = subprocess.run(["dpkg-query", "-W", "-f=${Version}", package],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return query.stdout.rstrip("\n") if query.returncode == 0 else "not installed"


def versions(packages: list[str] | tuple[str, ...]) -> str:
    return ", ".join(f"{package} {version(package)}" for package in packages)


def desktops() -> list[Desktop]:
    """The desktops, in the table's order, for the columns. The rows are
    read as desktop_table.cmake reads them: a line that is empty or begins
    with "#" is none, and a row has every column, tab-separated, unquoted."""
    found = []
    with DESKTOP_TABLE.open(newline="") as table:
        lines = (line for line in table if line.rstrip("\r\n") and not line.startswith("#"))
        for row in csv.reader(lines, delimiter="\t", quoting=csv.QUOTE_NONE):
            if len(row) != len(DESKTOP_COLUMNS):
                raise SystemExit(f"desktops.tsv: {len(row)} columns instead of"
                                 f" {len(DESKTOP_COLUMNS)} in: {chr(9).join(row)}")
            cells = dict(zip(DESKTOP_COLUMNS, row))
            found.append(Desktop(cells["name"], cells["label"],
                                 versions(cells["packages"].split()), cells["note"]))
    return found


def engine_columns(group: Group) -> list[Desktop]:
    return [Desktop(name, label, versions(packages), "-")
            for name, label, packages in group.engines]


def place_by_engine(rest: str, names: list[str]) -> tuple[str, str, str]:
    """Splits ENGINE/CASE, or CASE of the first engine, into its case and
    engine."""
    first, _, case = rest.partition("/")
    if case and first in names:
        return case, first, ""
    return rest, names[0], ""


def place(rest: str, names: list[str]) -> tuple[str, str, str]:
    """Splits a case name (without its group prefix) into its case, desktop
    and variant: the part with a dot is SUITE.CASE, what follows it the
    parameter, which is DESKTOP or DESKTOP_VARIANT."""
    parts = rest.split("/")
    dotted = [index for index, part in enumerate(parts) if "." in part]
    if not dotted:
        case, parameter = rest, ""
    else:
        case, parameter = parts[dotted[0]], "/".join(parts[dotted[0] + 1:])
    if parameter in names:
        return case, parameter, ""
    desktop, variant = "", parameter
    for name in names:
        if parameter.startswith(name + "_") and len(name) > len(desktop):
            desktop, variant = name, parameter[len(name) + 1:]
    return case, desktop, variant


def read_case(element: ElementTree.Element) -> Case:
    status = element.get("status", "")
    skipped = element.find("skipped") is not None
    outcome = ("yes" if status == "run" else "**FAILS**" if status == "fail"
               else "skipped" if skipped else "not run")
    skip_reason = ""
    behaviours = []
    lines = (element.findtext("system-out") or "").split("\n")
    for index, line in enumerate(lines):
        # GoogleTest's GTEST_SKIP: "FILE:LINE: Skipped", then the reason.
        if line.endswith(": Skipped") and index + 1 < len(lines):
            skip_reason = lines[index + 1]
        # pytest's (-rA): "SKIPPED [COUNT] FILE:LINE: REASON".
        pytest_skip = PYTEST_SKIP.match(line)
        if pytest_skip:
            skip_reason = pytest_skip.group(1)
        if line.startswith(MARKER):
            text = line[len(MARKER):]
            result = text.split(": ")[-1]
            behaviour = text[:max(0, len(text) - len(result) - 2)]
            behaviours.append((behaviour, {"pass": "yes", "fail": "**FAILS**"}.get(result, result)))
    name = element.get("name", "").split("  #")[0]
    return Case(name, outcome, skip_reason, behaviours)


def in_group(name: str, group: Group) -> Optional[str]:
    """The case's name without its group's prefix, or None if not in it."""
    if group.prefix:
        return name[len(group.prefix):] if name.startswith(group.prefix) else None
    others = [other.prefix for other in GROUPS.values() if other.prefix]
    return None if any(name.startswith(other) for other in others) else name


def fill_table(roots: list[ElementTree.Element], group: Group, names: list[str]) -> Table:
    table = Table()
    for element in (case for root in roots for case in root.iter("testcase")):
        case = read_case(element)
        rest = in_group(case.name, group)
        if rest is None:
            continue
        case_name, desktop, variant = (place_by_engine if group.engines else place)(rest, names)
        if case.behaviours:
            for behaviour, outcome in case.behaviours:
                table.put(behaviour, desktop, outcome)
        elif group.rows == "cases":
            table.put(f"`{case_name}`" + (f" {variant}" if variant else ""), desktop, case.outcome)
        elif case.outcome == "skipped" and desktop:
            table.columns.add(desktop)
            table.fill[desktop] = "skipped"
        if case.outcome == "skipped" and desktop and case.skip_reason:
            table.skip_notes[desktop] = case.skip_reason
            reasons = table.skipped_for.setdefault(desktop, {})
            reasons.setdefault(case.skip_reason, []).append(f"`{case_name}`")
    return table


def print_table(table: Table, stamp: str, about: str, known: list[Desktop],
                engines: bool) -> None:
    print(f"Last run: {stamp.replace('T', ' ', 1)[:16]}; {about}.")
    print()
    columns: list[Optional[Desktop]] = [d for d in known if d.name in table.columns]
    if RESULT in table.columns:
        columns.append(None)
    names = [RESULT if c is None else c.name for c in columns]
    print("| |" + "".join(f" {'result' if c is None else cell_text(c.label)} |" for c in columns))
    print("| --- |" + " --- |" * len(columns))
    print("| versions |"
          + "".join(f" {'' if c is None else cell_text(c.versions)} |" for c in columns))
    for row in table.rows:
        cells = (table.cells.get((row, name), table.fill.get(name, "—")) for name in names)
        print(f"| {cell_text(row)} |" + "".join(f" {cell} |" for cell in cells))
    notes = []
    for desktop in (c for c in columns if c is not None):
        text = "" if desktop.note == "-" else desktop.note
        if engines and desktop.name in table.skipped_for:
            text += "skipped here: " + "; ".join(
                f"{', '.join(cases)}: {reason}"
                for reason, cases in table.skipped_for[desktop.name].items())
        elif desktop.name in table.skip_notes:
            text += ("; " if text else "") + "skipped here: " + table.skip_notes[desktop.name]
        if text:
            notes.append(f"- {desktop.label}: {text}")
    if notes:
        print()
        print("\n".join(notes))


def main(arguments: list[str]) -> int:
    if not arguments or arguments[0] not in GROUPS:
        print(__doc__, file=sys.stderr)
        return 2
    name = arguments[0]
    group = GROUPS[name]
    # A relative JUNIT_XML is taken from the top of the project, as the default.
    records = [TOP / record for record in (arguments[1:] or ["build/junit.xml"])]
    for junit in records:
        if not junit.is_file() or junit.stat().st_size == 0:
            shown = junit.relative_to(TOP) if junit.is_relative_to(TOP) else junit
            print(f"no test record in {shown}: run the tests first"
                  " (scripts/test.sh, or ctest --preset default)", file=sys.stderr)
            return 1
    known = engine_columns(group) if group.engines else desktops()
    about = f"{platform.machine()}, Debian "
    try:
        about += Path("/etc/debian_version").read_text().rstrip("\n")
    except OSError:
        about += "?"
    if group.packages:
        about += "; " + versions(group.packages)
    # What scripts/build-windows.sh built freeglut from, where it did.
    if name == "windows" and FREEGLUT_SOURCE.is_file() and FREEGLUT_SOURCE.stat().st_size > 0:
        about += f"; {FREEGLUT_SOURCE.read_text().rstrip(chr(10))} built static"
    roots = [ElementTree.parse(junit).getroot() for junit in records]
    suites = [s for root in roots
              for s in ([root] if root.tag == "testsuite" else list(root.iter("testsuite")))]
    # The latest run's time (ISO 8601, which sorts as it reads).
    stamp = max((s.get("timestamp", "") for s in suites), default="")
    table = fill_table(roots, group, [desktop.name for desktop in known])
    if not table.rows and not table.fill:
        print(f"no {name} results in the record: run those tests first", file=sys.stderr)
        return 1
    print_table(table, stamp, about, known, bool(group.engines))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
