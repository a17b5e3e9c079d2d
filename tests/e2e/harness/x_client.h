#pragma once

// A client of the tests' own on an X server: finds the program's window,
// reads it back, and types on the server's keyboard through XTEST, as a
// person at the keyboard would.

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/x_window.h"

using XKeySym = unsigned long;

// The GLX pixel format of a window's visual.
struct PixelFormat {
    bool rgba = false;
    bool doubleBuffered = false;
    int depthBits = 0;
    int stencilBits = 0;
    int accumRedBits = 0;
    bool stereo = false;
};

class XClient {
  public:
    explicit XClient(const std::string &display);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    [[nodiscard]] _XDisplay *display() const { return display_; }

    // Viewable windows anywhere under the root whose WM_NAME is the title,
    // but for window managers' frames that carry their client's title.
    std::vector<XWindowId> windowsTitled(const std::string &title);
    // Waits for exactly such a window; 0 if none comes within the timeout.
    XWindowId waitForWindow(const std::string &title,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
    XWindowGeometry geometry(XWindowId window);

    XImageRgb capture(XWindowId window);
    XImageRgb captureScreen();
    PixelFormat pixelFormat(XWindowId window);

    // Names of the atoms in the window's _NET_WM_STATE.
    std::vector<std::string> netWmState(XWindowId window);
    bool windowManagerRunning();
    // Whether a window manager has said it runs, as ICCCM (an owner of the
    // screen's WM_S selection) or EWMH (_NET_SUPPORTING_WM_CHECK) has it.
    bool windowManagerAnnounced();
    // Who holds the screen's WM_S selection and what the root says of its
    // manager: for the record of a desktop that did not become ready.
    std::string describeWindowManager();
    // The root's _NET_CLIENT_LIST: the windows the manager manages.
    std::vector<XWindowId> clientList();
    bool listedByWindowManager(XWindowId window);
    // The root's _NET_ACTIVE_WINDOW: the client the manager holds focused;
    // 0 while it names none.
    XWindowId activeWindow();
    // Mapped by the window manager and taken in as its client. (Being
    // reparented is not enough: KWin frames a window before it lists it and
    // moves it into place.)
    bool managed(XWindowId window);
    // The frame's left, right, top and bottom widths; empty until the
    // manager has set them.
    std::vector<long> frameExtents(XWindowId window);
    // Whether the window's frame is drawn by a client of its own
    // (mutter-x11-frames), rather than by the manager itself.
    bool frameDrawnApart(XWindowId window);
    // A plain top-level window with the title, mapped; and its end.
    XWindowId openProbe(const std::string &title);
    void destroyWindow(XWindowId window);
    // Asks as a pager would: the window manager then closes or resizes.
    void closeThroughWindowManager(XWindowId window);
    void resizeThroughWindowManager(XWindowId window, int width, int height);
    // Asks the server directly, as on a bare server.
    void resize(XWindowId window, int width, int height);
    // Geometry, title and states, for a failing test's record.
    std::string describe(XWindowId window);

    // Gives the window the keyboard focus and puts the pointer over it.
    void focus(XWindowId window);
    // Presses the key with the modifiers held, then lets everything go.
    void pressKey(XKeySym key, const std::vector<XKeySym> &modifiers = {});

  private:
    _XDisplay *display_ = nullptr;
};
