/*
 * Finds, reads and drives windows on an X server over one Xlib connection, opened by the
 * constructor and closed by the destructor. Xlib errors are swallowed by a handler that does
 * nothing, so a window that vanishes midway shows up as a failed status or an empty result, which
 * the queries turn into false, 0 or an empty list. What the window manager says is read through
 * propertyItems and what it is asked goes out through sendToRoot, while typing and pointer moves
 * go through XTEST. Requests that change something end in XSync, so the server has handled them on
 * return, though a window manager may still act on them later.
 */
#include "tests/e2e/harness/x_client.h"

#include "tests/e2e/harness/program_under_test.h"
#include "tests/support/waiting.h"

#include <GL/glx.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Where mutter draws its frames in a client of their own
// (mutter-x11-frames), each frame has that client's title, and mutter marks
// it with the window it frames before it maps it.
bool isMutterFrame(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // Success alone does not mean the property is there: for a missing one the call also succeeds
    // and reports the type None. The comparison with XA_WINDOW is what decides.
    const bool marked =
        XGetWindowProperty(display, window, XInternAtom(display, "_MUTTER_FRAME_FOR", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &remaining,
                           &data) == Success &&
        type == XA_WINDOW;
    // Xlib may allocate a buffer even when the property held no items, so it is freed whatever the
    // answer.
    if (data != nullptr) {
        XFree(data);
    }
    return marked;
}

// Walks the tree depth first, the window itself before its children, and appends to found. The
// whole tree has to be searched because a manager that reparents puts the client below a frame,
// not directly under the root. The search goes on below a match too, so a titled window inside
// another titled window is found as well.
void collectTitled(Display *display, Window window, const std::string &title,
                   std::vector<XWindowId> &found)
{
    char *name = nullptr;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        XWindowAttributes attributes{};
        // The title is compared first, which spares the further round trips for windows of other
        // names. IsViewable asks that the ancestors be mapped as well: a mapped client in a frame
        // that is still unmapped does not count.
        if (title == name && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable && !isMutterFrame(display, window)) {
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
            collectTitled(display, children[i], title, found);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
}

// A window that goes away while it is being looked at is no reason to stop.
int ignoreErrors(Display * /*display*/, XErrorEvent * /*error*/)
{
    // Xlib ignores the value returned here. Its default handler would end the test process on the
    // first such error.
    return 0;
}

} // namespace

XClient::XClient(const std::string &displayName)
{
    // Before the first GLX call on the display: Mesa reads these once per
    // display, when GLX first meets it (pixelFormat).
    for (const auto &[name, value] : renderingEnvironment()) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            // An entry without a value stands for a variable that must be absent, which is not the
            // same as one set to the empty string.
            unsetenv(name.c_str());
        }
    }
    display_ = XOpenDisplay(displayName.c_str());
    // Throwing here means the destructor does not run, so XCloseDisplay is not reached with a null
    // display.
    if (display_ == nullptr) {
        throw std::runtime_error("cannot open display " + displayName);
    }
    // The handler belongs to the process, not to this display: it also covers other Xlib
    // connections that the tests hold.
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
    // The ungrab would otherwise wait in Xlib's output buffer, and the server would go on ignoring
    // its other clients, the program and its window manager among them.
    XSync(display_, False);
    return found;
}

XWindowId XClient::waitForWindow(const std::string &title, std::chrono::milliseconds timeout)
{
    XWindowId window = 0;
    waitUntil(
        [&] {
            const auto found = windowsTitled(title);
            // Two matches count as none: the result falls back to 0 and the wait goes on until one
            // of them is gone. Since each poll overwrites it, window holds the last poll's answer
            // when the wait ends, by success or by timeout.
            window = found.size() == 1 ? found.front() : 0;
            return window != 0;
        },
        static_cast<int>(timeout.count()));
    return window;
}

XWindowGeometry XClient::geometry(XWindowId window)
{
    return readWindowGeometry(display_, window);
}

void XClient::focus(XWindowId window)
{
    const XWindowGeometry g = geometry(window);
    // The server refuses focus to a window that is not viewable, and that error is ignored, so the
    // window should be mapped before this is called.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    // The pointer goes to the middle: a window 700 wide at x 100 gets it at 100 + 350 = 450.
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

// XTEST takes keycodes, that is physical keys, not symbols. Where two keysyms share a key, as
// small and capital letters usually do, the capital comes out only with Shift among the modifiers.
void XClient::pressKey(XKeySym key, const std::vector<XKeySym> &modifiers)
{
    for (XKeySym m : modifiers) {
        XTestFakeKeyEvent(display_, keycodeOf(display_, m), True, CurrentTime);
    }
    const KeyCode code = keycodeOf(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    // Released in the reverse order of pressing, as fingers would, so the first modifier pressed
    // is held longest.
    for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m) {
        XTestFakeKeyEvent(display_, keycodeOf(display_, *m), False, CurrentTime);
    }
    XSync(display_, False);
}

XImageRgb XClient::capture(XWindowId window)
{
    return readWindowImage(display_, window);
}

XImageRgb XClient::captureScreen()
{
    return capture(DefaultRootWindow(display_));
}

PixelFormat XClient::pixelFormat(XWindowId window)
{
    PixelFormat format;
    XWindowAttributes attributes{};
    XGetWindowAttributes(display_, window, &attributes);
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo *info = XGetVisualInfo(display_, VisualIDMask, &wanted, &count);
    // Without a visual to ask about, the caller gets the defaults: no flags and zero bits.
    if (info == nullptr) {
        return format;
    }
    int value = 0;
    // glXGetConfig returns 0 for success, so a flag is set only if the query worked and its value
    // is not zero.
    format.rgba = glXGetConfig(display_, info, GLX_RGBA, &value) == 0 && value != 0;
    format.doubleBuffered =
        glXGetConfig(display_, info, GLX_DOUBLEBUFFER, &value) == 0 && value != 0;
    glXGetConfig(display_, info, GLX_DEPTH_SIZE, &format.depthBits);
    glXGetConfig(display_, info, GLX_STENCIL_SIZE, &format.stencilBits);
    glXGetConfig(display_, info, GLX_ACCUM_RED_SIZE, &format.accumRedBits);
    format.stereo = glXGetConfig(display_, info, GLX_STEREO, &value) == 0 && value != 0;
    XFree(info);
    return format;
}

namespace {

// The 32-bit items of a window property of the given type; none if it is
// not set, or if the window has gone (a desktop destroys its own windows as
// it likes: the error is ignored, and nothing was read).
std::vector<unsigned long> propertyItems(Display *display, XWindowId window, const char *name,
                                         Atom type)
{
    std::vector<unsigned long> items;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // The length of 64 counts 32-bit units, so at most 64 items come back, and a longer client
    // list is cut there. A property of another type yields nothing.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                           &actualType, &format, &count, &remaining, &data) == Success &&
        data != nullptr && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

} // namespace

std::vector<std::string> XClient::netWmState(XWindowId window)
{
    std::vector<std::string> names;
    for (unsigned long atom : propertyItems(display_, window, "_NET_WM_STATE", XA_ATOM)) {
        char *name = XGetAtomName(display_, atom);
        if (name != nullptr) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

bool XClient::windowManagerRunning()
{
    // It is enough that the root carries the property with one item; whether the window it names
    // still exists is looked into by describeWindowManager alone.
    return propertyItems(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK",
                         XA_WINDOW)
               .size() == 1;
}

namespace {

Window selectionOwner(Display *display)
{
    // The selection is named per screen: WM_S0 for screen 0.
    const std::string name = "WM_S" + std::to_string(DefaultScreen(display));
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False));
}

std::string windowName(Display *display, Window window)
{
    std::string name;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char *data = nullptr;
    // Here 64 units are 256 bytes of text, and count is in bytes because the format is 8.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 64,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && format == 8) {
        name.assign(reinterpret_cast<const char *>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return name;
}

} // namespace

bool XClient::windowManagerAnnounced()
{
    return selectionOwner(display_) != None || windowManagerRunning();
}

std::string XClient::describeWindowManager()
{
    std::ostringstream out;
    const Window owner = selectionOwner(display_);
    out << "WM_S" << DefaultScreen(display_) << " selection owner: ";
    if (owner == None) {
        out << "none";
    } else {
        out << "0x" << std::hex << owner << std::dec;
    }
    const auto check =
        propertyItems(display_, DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    out << "\n_NET_SUPPORTING_WM_CHECK on the root: ";
    if (check.size() != 1) {
        out << "none";
    } else {
        // A live check window names itself and the manager.
        const auto self = propertyItems(display_, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
        // The root's property can outlast its manager. If the root names 0x400001 and that
        // window's own property says 0x400001 too, it is live; a window that is gone gives no
        // items and is reported as stale.
        out << "0x" << std::hex << check[0] << std::dec
            << (self.size() == 1 && self[0] == check[0] ? ", naming itself" : ", stale")
            << ", _NET_WM_NAME \"" << windowName(display_, check[0]) << "\"";
    }
    out << "\n_NET_CLIENT_LIST: " << clientList().size() << " windows\n";
    return out.str();
}

std::vector<XWindowId> XClient::clientList()
{
    const auto items =
        propertyItems(display_, DefaultRootWindow(display_), "_NET_CLIENT_LIST", XA_WINDOW);
    return {items.begin(), items.end()};
}

bool XClient::listedByWindowManager(XWindowId window)
{
    const auto clients = clientList();
    return std::find(clients.begin(), clients.end(), window) != clients.end();
}

XWindowId XClient::activeWindow()
{
    const auto items =
        propertyItems(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // xfwm4 writes a second item after the window.
    return items.empty() ? 0 : items[0];
}

bool XClient::managed(XWindowId window)
{
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0 ||
        attributes.map_state != IsViewable) {
        return false;
    }
    return listedByWindowManager(window);
}

std::vector<long> XClient::frameExtents(XWindowId window)
{
    const auto items = propertyItems(display_, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Anything but four items counts as not set, so a caller that finds the list not empty can
    // index all four widths.
    if (items.size() != 4) {
        return {};
    }
    return {items.begin(), items.end()};
}

bool XClient::frameDrawnApart(XWindowId window)
{
    Window root = 0;
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) {
        return false;
    }
    if (children != nullptr) {
        XFree(children);
    }
    // A parent that is the root means no frame around the window. Only the direct parent is
    // examined.
    return parent != root && isMutterFrame(display_, parent);
}

XWindowId XClient::openProbe(const std::string &title)
{
    const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 150,
                                              0, 0, BlackPixel(display_, DefaultScreen(display_)));
    // The title is set before mapping, so a manager already finds it when it takes the window in.
    // Under a manager the window may not be viewable yet on return, since the manager does the
    // mapping.
    XStoreName(display_, window, title.c_str());
    XMapWindow(display_, window);
    XSync(display_, False);
    return window;
}

void XClient::destroyWindow(XWindowId window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

namespace {

void sendToRoot(Display *display, XWindowId window, const char *message,
                const std::vector<long> &values)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, message, False);
    event.xclient.format = 32;
    // The event has room for five longs. Values left out stay zero from the initialisation:
    // {CurrentTime, 2} is sent as 0, 2, 0, 0, 0.
    for (size_t i = 0; i < values.size() && i < 5; ++i) {
        event.xclient.data.l[i] = values[i];
    }
    // The event goes to the root but names the window it is about. With this mask it reaches
    // whoever selected substructure events on the root, which a window manager must do to manage.
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(display, False);
}

} // namespace

void XClient::closeThroughWindowManager(XWindowId window)
{
    // Source 2: a pager or taskbar, the user's own request.
    sendToRoot(display_, window, "_NET_CLOSE_WINDOW", {CurrentTime, 2});
}

void XClient::resizeThroughWindowManager(XWindowId window, int width, int height)
{
    // Flags: width and height given (bits 10 and 11), from a pager (source
    // 2), the window's own gravity (0).
    const long flags = (1L << 10) | (1L << 11) | (2L << 12);
    // The flags add up to 1024 + 2048 + 8192 = 11264. Bits 8 and 9, for x and y, are clear, so the
    // two zeros before the width are not taken as a position.
    sendToRoot(display_, window, "_NET_MOVERESIZE_WINDOW", {flags, 0, 0, width, height});
}

void XClient::resize(XWindowId window, int width, int height)
{
    // Where a manager redirects the root's children, the server passes this on to it as a request
    // instead of resizing at once.
    XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(display_, False);
}

std::string XClient::describe(XWindowId window)
{
    std::ostringstream out;
    char *name = nullptr;
    if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
        out << "WM_NAME: " << name << "\n";
        XFree(name);
    }
    XWindowAttributes attributes{};
    // Geometry is read only once the window has answered. For one that is gone the rest still
    // prints, with empty lists and "no".
    if (XGetWindowAttributes(display_, window, &attributes) != 0) {
        const XWindowGeometry g = geometry(window);
        out << "geometry: " << g.width << "x" << g.height << "+" << g.x << "+" << g.y << "\n"
            << "map state: "
            << (attributes.map_state == IsViewable   ? "viewable"
                : attributes.map_state == IsUnmapped ? "unmapped"
                                                     : "unviewable")
            << "\n";
    } else {
        out << "window " << window << " is gone\n";
    }
    out << "_NET_WM_STATE:";
    for (const std::string &state : netWmState(window)) {
        out << ' ' << state;
    }
    out << "\n_NET_FRAME_EXTENTS:";
    for (long e : frameExtents(window)) {
        out << ' ' << e;
    }
    out << "\nlisted in _NET_CLIENT_LIST: " << (listedByWindowManager(window) ? "yes" : "no");
    out << "\nwindow manager running: " << (windowManagerRunning() ? "yes" : "no") << "\n";
    return out.str();
}
