#!/bin/sh
# Run by a Wayland compositor in its session:
#   report_display.sh FOLDER [COMMAND [ARGUMENT...]]
# Reports its Xwayland's display and cookie file (empty where it has none), a
# line each, in FOLDER/display, written whole and then renamed so that it is
# never read half-written; then runs COMMAND in its place, if given (one that
# keeps the session).
folder=$1
shift
printf '%s\n%s\n' "$DISPLAY" "${XAUTHORITY:-}" >"$folder/display.tmp" &&
    mv "$folder/display.tmp" "$folder/display" || exit 1
[ $# -eq 0 ] || exec "$@"
