#pragma once

// A client of the tests' own on an X server: finds the program's window,
// reads it back, and types on the server's keyboard through XTEST, as a
// person at the keyboard would.

#include <chrono>
#include <string>
#include <vector>

struct _XDisplay;
using XWindowId = unsigned long;
using XKeySym = unsigned long;

struct XWindowGeometry {
    int x = 0; // the window's inside, relative to the root
    int y = 0;
    int width = 0;
    int height = 0;
};

class XClient {
  public:
    explicit XClient(const std::string &display);
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;

    _XDisplay *display() const { return display_; }

    // Viewable windows anywhere under the root whose WM_NAME is the title.
    std::vector<XWindowId> windowsTitled(const std::string &title);
    // Waits for exactly such a window; 0 if none comes within the timeout.
    XWindowId waitForWindow(const std::string &title,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20));
    XWindowGeometry geometry(XWindowId window);

    // Gives the window the keyboard focus and puts the pointer over it.
    void focus(XWindowId window);
    // Presses the key with the modifiers held, then lets everything go.
    void pressKey(XKeySym key, const std::vector<XKeySym> &modifiers = {});

  private:
    _XDisplay *display_ = nullptr;
};
