#!/bin/sh
# KWin's session, run under dbus-run-session:  kwin_session.sh FOLDER
# KWin's shortcuts (Alt+F4 among them) are served by the global-shortcut
# daemon. Where that daemon is kglobalacceld, D-Bus does not start it on
# demand: the desktop's session does (autostart, a systemd user unit), so
# this session does too: first, and KWin once the daemon holds its bus name,
# so that KWin registers its shortcuts with it.
# KWin registers them some time after it manages windows (seconds, on a
# loaded machine), and until then Alt+F4 goes to the window: so the session
# says it has started (FOLDER/started) once the daemon holds Alt+F4 for
# KWin's "Window Close", asked through either of the daemons' methods.
folder=$1

for daemon in /usr/lib/*/libexec/kglobalacceld /usr/libexec/kglobalacceld; do
    [ -x "$daemon" ] || continue
    "$daemon" &
    pid=$!
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel | grep -q true; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    break
done

kwin_x11 --replace &
kwin=$!
held() {
    for method in shortcut shortcutKeys; do
        dbus-send --session --print-reply --dest=org.kde.kglobalaccel /kglobalaccel \
            org.kde.KGlobalAccel.$method 'array:string:kwin,Window Close,KWin,Close Window'
    done 2>/dev/null | grep -q int32
}
until held; do
    kill -0 "$kwin" 2>/dev/null || exit 1
    sleep 0.05
done
touch "$folder/started"
wait "$kwin"
