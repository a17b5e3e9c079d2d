"""The program's key bindings, as app/key_bindings.tsv lists them: the keys
that the page's cases press and take every other key against, and that the
documents are checked against."""

import csv
from pathlib import Path
from typing import List, NamedTuple

TABLE = Path(__file__).resolve().parent.parent / "app" / "key_bindings.tsv"


class KeyBinding(NamedTuple):
    key: str
    handler: str
    code: str
    x_keysym: str
    builds: str
    does: str
    brief: str


def read(table: Path = TABLE) -> List[KeyBinding]:
    """Every row of the table, in its order."""
    with open(table, encoding="utf-8", newline="") as file:
        lines = [line for line in file if not line.startswith("#")]
    rows = csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE, strict=True)
    if rows.fieldnames != list(KeyBinding._fields):
        raise ValueError(f"{table}: the header is {rows.fieldnames}, "
                         f"not {list(KeyBinding._fields)}")
    bindings = []
    for row in rows:
        if None in row or any(value is None or value == "" for value in row.values()):
            raise ValueError(f"{table}: a row without its {len(KeyBinding._fields)} fields: {row}")
        bindings.append(KeyBinding(**row))
    return bindings


def usage(bindings: List[KeyBinding]) -> str:
    """The page's status line, as the build makes it from the table."""
    return " ".join(f"{binding.key}: {binding.brief}." for binding in bindings)
