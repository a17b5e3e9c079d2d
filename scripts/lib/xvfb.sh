# shellcheck shell=bash
# A private Xvfb for a script that shows the program on a virtual screen.
# Source it, then call  xvfb_start WIDTHxHEIGHT : Xvfb takes a free display,
# writes its number to fd 3, and DISPLAY is exported for it.
# xvfb_dir is a scratch directory for the script. When the script ends,
# however it ends, the process whose pid it keeps in xvfb_client (if any)
# is killed, then the server, and the directory is removed.

xvfb_dir=$(mktemp -d)
xvfb_pid=
xvfb_client=

xvfb_cleanup() {
    if [ -n "$xvfb_client" ]; then kill "$xvfb_client" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
    rm -rf "$xvfb_dir"
}
trap xvfb_cleanup EXIT

xvfb_start() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$xvfb_dir/display" >/dev/null 2>&1 &
    xvfb_pid=$!
    # The number comes once the server listens; a server that fails ends.
    for _ in $(seq 300); do
        [ -s "$xvfb_dir/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if ! [ -s "$xvfb_dir/display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$xvfb_dir/display")"
    export DISPLAY
}
