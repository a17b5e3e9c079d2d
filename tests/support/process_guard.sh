#!/bin/sh
# A process group's guard:  process_guard.sh GROUP MARK [FOLDER]
# Waits for the end of its input (the test process holds the other end, so
# that end comes when the test ends, however it ends), then ends the group
# and every process whose environment holds MARK (NAME=VALUE), and removes
# FOLDER if given.
trap '' INT TERM HUP
cat >/dev/null
kill -KILL -- -"$1" 2>/dev/null
for _ in 1 2 3; do
    # shellcheck disable=SC2013 # /proc/PID/environ: no spaces
    for e in $(grep -lzxF -- "$2" /proc/[0-9]*/environ 2>/dev/null); do
        p=${e%/environ}
        kill -KILL "${p#/proc/}" 2>/dev/null
    done
done
[ -z "$3" ] || rm -rf --one-file-system -- "$3"
