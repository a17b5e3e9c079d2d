"""Checks the documents that list the keys by hand against the key table
(app/key_bindings.tsv): each lists every binding, with what it does, and no
key the table lacks. The manual, the AppStream description, the Windows
README and the page's status line are made from the table when the build
is configured, and need no check.

    python3 tests/docs/check_key_documents.py [SOURCE_DIR]
"""

import re
import sys
from pathlib import Path
from typing import Callable, Dict, List, NamedTuple

from instruments import key_bindings


class Document(NamedTuple):
    path: str
    # What the document says each key does, key by key, in its order.
    entries: Callable[[str], Dict[str, str]]
    # Which field of a binding its text must hold.
    field: str


def readme_table(text: str) -> Dict[str, str]:
    """The rows of the Markdown table headed | Key | Does |."""
    match = re.search(r"^\| Key \| Does \|\n\| -+ \| -+ \|\n((?:\|.*\|\n)+)", text, re.M)
    if not match:
        return {}
    rows = [re.fullmatch(r"\| (.+?) \| (.+) \|", line) for line in match[1].splitlines()]
    return {row[1]: row[2] for row in rows if row}


def control_sentence(text: str) -> Dict[str, str]:
    """The description's sentence of keys: "Esc quits, Up goes ...". """
    description = " ".join(text.split())
    match = re.search(r"freeglut\. ((?:\w+ [^,.]+, )*\w+ [^,.]+)\.", description)
    if not match:
        return {}
    entries = [entry.split(" ", 1) for entry in match[1].split(", ")]
    return {key: does for key, does in entries}


DOCUMENTS = [
    Document("README.md", readme_table, "does"),
    Document("debian/control", control_sentence, "brief"),
]


def problems(source: Path, bindings: List[key_bindings.KeyBinding]) -> List[str]:
    """What each document says of the keys that the table does not."""
    found = []
    for document in DOCUMENTS:
        entries = document.entries((source / document.path).read_text(encoding="utf-8"))
        if not entries:
            found.append(f"{document.path}: its list of keys is not there")
            continue
        for binding in bindings:
            want = getattr(binding, document.field)
            if binding.key not in entries:
                found.append(f"{document.path}: {binding.key} is not listed; "
                             f"its entry must say {want!r}")
            elif want not in entries[binding.key]:
                found.append(f"{document.path}: {binding.key}: {entries[binding.key]!r} does not "
                             f"say {want!r}")
        for key in entries.keys() - {binding.key for binding in bindings}:
            found.append(f"{document.path}: lists {key}, which the key table does not bind")
    return found


def main() -> int:
    source = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2]
    bindings = key_bindings.read(source / "app" / "key_bindings.tsv")
    found = problems(source, bindings)
    for problem in found:
        print(f"FAILED: {problem}")
    if found:
        print("(app/key_bindings.tsv is the list of the keys: each document says what it says)")
        return 1
    print(f"{', '.join(d.path for d in DOCUMENTS)}: the {len(bindings)} keys of the key table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
