#!/usr/bin/env bash
# Copies the project as it stands into a new folder, the way a source
# package holds it:  scripts/snapshot.sh DEST
# In a git checkout that is the working tree's files that git tracks or
# would track (uncommitted changes included; ignored files such as build/
# and the .git folder left out), so that what is packaged is what the user
# sees. Outside git, everything but build/.
set -euo pipefail
dest=${1:?usage: scripts/snapshot.sh DEST}
cd "$(dirname "$0")/.."

[ ! -e "$dest" ] || { echo "snapshot.sh: $dest exists already" >&2; exit 1; }
mkdir -p "$dest"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # Files deleted but not yet committed are listed by git and skipped here.
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done |
        tar --null --no-recursion -T - -cf - | tar -xf - -C "$dest"
else
    tar --exclude=./build -cf - . | tar -xf - -C "$dest"
fi
