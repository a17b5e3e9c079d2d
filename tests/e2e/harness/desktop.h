#pragma once

// The desktops the program is tried on, as the table tests/e2e/harness/desktops.tsv
// lists them: no window manager at all, X11 window managers on the test's
// own Xvfb, and Wayland compositors that run the program as a client of
// their own Xwayland. How each is started is in desktop_launch.h.

#include <ostream>
#include <string>
#include <vector>

// Where the window belongs when it is not full screen.
enum class Placement {
    // No window manager: where the program puts it, 700 x 500 at (0, 0).
    none,
    // Stacking managers: the window keeps its 700 x 500 and its frame's
    // top-left corner sits where the program asked, at (0, 0).
    frameAtOrigin,
    // Tiling managers put the window in a tile of their choosing (the one
    // window gets the whole screen, less the manager's border) and keep it
    // there: a resize or Down brings it back to the tile, by design.
    tiled,
};

// What comes back after Down: 700 x 500 for stacking managers, the tile
// for tiling ones.
enum class DownSize {
    // The window itself.
    window,
    // The window, or, where the frame is drawn by a client of its own
    // (mutter-x11-frames), the frame: leaving full screen, such a manager
    // puts the frame back only after a round trip to that client, and a
    // size asked for in between, such as the program's 700 x 500 as it
    // leaves full screen, is taken for the frame's, title bar included. A
    // manager that frames the window itself keeps the window at 700 x 500.
    windowOrSeparateFrame,
    // Tiling: the tile, or the whole output. A tiling manager may answer a
    // window's own resize that comes while it carries out the leaving of
    // full screen (the program's 700 x 500 for Down) with the full-screen
    // size it is leaving, and then keep that, the window at the output's
    // size but no longer full screen, instead of going back to its tile:
    // which of the two comes depends on how the manager's steps and the
    // program's request fall, not on the program.
    tileOrWholeOutput,
};

// How a user's resize reaches the window: through the pager's request
// (_NET_MOVERESIZE_WINDOW), or, where the manager does not take that
// request (fluxbox), as the window's own ConfigureRequest.
enum class Resize { pagerRequest, configureRequest };

// One row of the table (its columns in another order, the flags last).
struct DesktopRow {
    const char *name;  // fit for a test's name: "bare_server", "openbox", ...
    const char *label; // as the desktop table of the records shows it
    const char *note;  // its quirks
    Placement placement;
    DownSize downSize;
    Resize resize;
    bool ownXServer; // a compositor that brings its own X server (Xwayland)
    // Draws a frame around the window and says how wide it is
    // (_NET_FRAME_EXTENTS).
    bool drawsFrames;
    // Binds Alt+F4 to closing, and XTEST keys reach the binding. Compositors
    // do not see XTEST keys as their own bindings, and openbox runs here
    // without its key bindings.
    bool closesWithAltF4;
    // Every run covers it: the cases that run on more than one desktop but
    // not on all of them run on these.
    bool everyRun;
};

inline constexpr DesktopRow desktopRows[] = {
#include "desktop_rows.inc"
};

// A row of the table, by value. The bare server by name, for the cases that
// need no window manager, and openbox, for the one that needs any.
class Desktop {
  public:
    static const Desktop bareServer;
    static const Desktop openbox;
    // Every desktop with a window manager, in the table's order.
    static std::vector<Desktop> withWindowManager();
    // The desktops every run covers, in the table's order.
    static std::vector<Desktop> everyRun();

    const DesktopRow *operator->() const { return row_; }
    [[nodiscard]] std::string name() const { return row_->name; }
    [[nodiscard]] bool hasWindowManager() const { return row_->placement != Placement::none; }
    friend bool operator==(Desktop a, Desktop b) { return a.row_ == b.row_; }
    friend bool operator!=(Desktop a, Desktop b) { return a.row_ != b.row_; }

  private:
    constexpr explicit Desktop(const DesktopRow *row) : row_(row) {}
    // The row of that name; not a constant, so no build, if there is none.
    static constexpr const DesktopRow *named(const char *name)
    {
        for (const DesktopRow &row : desktopRows) {
            const char *a = row.name;
            const char *b = name;
            while (*a != '\0' && *a == *b) {
                ++a;
                ++b;
            }
            if (*a == *b) {
                return &row;
            }
        }
        throw "no such desktop in desktops.tsv";
    }

    const DesktopRow *row_;
};

inline constexpr Desktop Desktop::bareServer{Desktop::named("bare_server")};
inline constexpr Desktop Desktop::openbox{Desktop::named("openbox")};

inline std::string desktopName(Desktop desktop)
{
    return desktop.name();
}

void PrintTo(Desktop desktop, std::ostream *out);
