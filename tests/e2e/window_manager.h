#pragma once

// The desktops the program is tried on: no window manager at all, X11
// window managers on the test's own Xvfb, and Wayland compositors that run
// the program as a client of their own Xwayland.
//
// A desktop counts as ready once it manages windows, not once it has
// announced itself: openbox puts its check window on the root before its
// start-up is done, and a window mapped in that gap was seen never to be
// managed. So every manager is ready only when a probe window came back
// managed (mapped by the manager and listed as its client, or framed) and
// has gone again; openbox's own end-of-start-up command comes first.
//
// Everything a desktop starts runs in a process group of its own and
// carries a mark in its environment, so that stopping it ends its D-Bus
// helpers too, and nothing else.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class XClient;
using XWindowId = unsigned long;

enum class Desktop {
    bareServer,
    openbox,
    mutterX11,
    kwinX11,
    xfwm4,
    fluxbox,
    mutterWayland, // GNOME's compositor, headless, the program under Xwayland
    i3,
    sway, // a tiling Wayland compositor, the program under Xwayland
};

// A name fit for a test's name: "bare_server", "openbox", "mutter_x11", ...
std::string desktopName(Desktop desktop);
// Compositors that bring their own X server (Xwayland).
bool runsOwnXServer(Desktop desktop);
// Managers that draw a frame around the window and say how wide it is
// (_NET_FRAME_EXTENTS).
bool drawsFrames(Desktop desktop);
// The Debian packages whose versions describe the desktop.
std::vector<std::string> desktopPackages(Desktop desktop);

class WindowManager {
  public:
    // The screen every desktop offers: the test's Xvfb, or the
    // compositor's virtual output.
    static constexpr int screenWidth = 1024;
    static constexpr int screenHeight = 768;

    // Starts the desktop, on xDisplay for the X11 managers (ignored by
    // compositors that run their own X server), and returns once it
    // manages windows. Throws, with the desktop's own log in the message,
    // if it exits or is not ready within a generous limit.
    WindowManager(Desktop desktop, const std::string &xDisplay);
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    Desktop desktop() const { return desktop_; }
    // Where X clients connect: xDisplay, or the compositor's Xwayland.
    const std::string &display() const { return display_; }
    // The cookie file Xwayland wants, if any; empty otherwise. While the
    // desktop runs, XAUTHORITY names it, for the tests' own connections
    // and, inherited, the program's.
    const std::string &xAuthority() const { return xAuthority_; }
    // Everything the desktop printed so far.
    std::string log() const;

    // Asks the manager to close the window as its own close button would:
    // _NET_CLOSE_WINDOW, or the compositor's own command where it has no
    // such message.
    void closeWindow(XClient &client, XWindowId window);

    // Ends every process the desktop started.
    void stop();

  private:
    void start();
    void launch(const std::vector<std::string> &argv, bool unprivileged);
    void waitForStartSignal();
    void allowRootOnDisplay();
    void waitUntilManaging();
    [[noreturn]] void fail(const std::string &what);
    bool leaderExited();

    Desktop desktop_;
    std::string folder_; // config, runtime directory, log; removed at stop
    std::string display_;
    std::string xAuthority_;
    std::optional<std::string> savedXAuthority_;
    bool xAuthoritySet_ = false;
    pid_t leader_ = -1; // also the process group
    bool leaderReaped_ = false;
    uid_t uid_ = 0; // whom the desktop runs as
    gid_t gid_ = 0;
};
