/*
 * Looks up windows by title and feeds keyboard and pointer input to an X server, over one
 * connection held from constructor to destructor. Searches walk the whole window tree while the
 * server is grabbed, and waitForWindow repeats them until the answer is unique. Input goes through
 * XTEST to the server, not to a window, so pressKey reaches whichever window has the focus; call
 * focus first.
 */
#include "tests/support/x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

void collectTitled(Display *display, Window window, const std::string &title,
                   std::vector<XWindowId> &found)
{
    char *name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        XWindowAttributes attributes{};
        if (title == name && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            found.push_back(window);
        }
        XFree(name);
    }
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) {
            // Children are searched even below a match, so nested windows with the same title are
            // all reported.
            collectTitled(display, children[i], title, found);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
}

// A window that goes away while it is being looked at is no reason to stop.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

} // namespace

XClient::XClient(const std::string &displayName)
{
    display_ = XOpenDisplay(displayName.c_str());
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open display " + displayName);
    }
    // The handler applies to the whole process, not just this connection. Xlib's default one would
    // end the program on the first protocol error, such as a request for a window that has just
    // gone.
    XSetErrorHandler(ignoreErrors);
}

XClient::~XClient()
{
    XCloseDisplay(display_);
}

std::vector<XWindowId> XClient::windowsTitled(const std::string &title)
{
    std::vector<XWindowId> found;
    XGrabServer(display_); // a stable tree while walking it
    collectTitled(display_, DefaultRootWindow(display_), title, found);
    XUngrabServer(display_);
    // The ungrab may still sit in Xlib's buffer; until it is sent, the server goes on holding up
    // its other clients.
    XSync(display_, False);
    return found;
}

XWindowId XClient::waitForWindow(const std::string &title, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto found = windowsTitled(title);
        // Several matches count as not ready, just like none, so the search goes on until one is
        // left or the time is up.
        if (found.size() == 1) {
            return found.front();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 0;
}

XWindowGeometry XClient::geometry(XWindowId window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    XWindowGeometry g;
    Window child = 0;
    // The window's own x and y are relative to its parent, which may be a window manager's frame;
    // translating its (0, 0) gives the position on the root.
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

void XClient::focus(XWindowId window)
{
    const XWindowGeometry g = geometry(window);
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    // XTEST wants root coordinates, so the window's middle is its root position plus half its
    // size.
    XTestFakeMotionEvent(display_, DefaultScreen(display_), g.x + g.width / 2, g.y + g.height / 2,
                         CurrentTime);
    XSync(display_, False);
}

namespace {

KeyCode keycodeOf(Display *display, XKeySym key)
{
    const KeyCode code = XKeysymToKeycode(display, key);
    if (code == 0) {
        // A key the server's keymap lacks would be "pressed" silently.
        throw std::runtime_error("the X server has no key for keysym " + std::to_string(key));
    }
    return code;
}

} // namespace

void XClient::pressKey(XKeySym key, const std::vector<XKeySym> &modifiers)
{
    for (XKeySym m : modifiers) {
        XTestFakeKeyEvent(display_, keycodeOf(display_, m), True, CurrentTime);
    }
    // This finds the physical key only: a capital letter's keysym gives the same key as the small
    // one, so Shift has to be among the modifiers.
    const KeyCode code = keycodeOf(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Released in reverse order, as a hand would: Control then Shift going down means Shift then
    // Control coming up.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        XTestFakeKeyEvent(display_, keycodeOf(display_, *m), False, CurrentTime);
    }
    // On return the server has processed the events, though the program may not have handled them
    // yet.
    XSync(display_, False);
}
