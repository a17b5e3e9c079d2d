#include "tests/support/x_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

XWindowGeometry readWindowGeometry(Display *display, XWindowId window)
{
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    XWindowGeometry g;
    Window child = 0;
    // Translating the window's own origin gives its place on the root, whatever frames lie
    // between.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &g.x, &g.y, &child);
    g.width = attributes.width;
    g.height = attributes.height;
    return g;
}

namespace {

// One channel of a pixel, from the bits of its mask, scaled to 0..255.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    if (mask == 0) {
        return 0;
    }
    unsigned long top = mask;
    unsigned long value = pixel & mask;
    while ((top & 1) == 0) {
        top >>= 1;
        value >>= 1;
    }
    return static_cast<unsigned char>((value * 255 + top / 2) / top);
}

bool sameMasks(const Visual *a, const Visual *b)
{
    return a->red_mask == b->red_mask && a->green_mask == b->green_mask &&
           a->blue_mask == b->blue_mask;
}

} // namespace

XImageRgb decodeXImage(const XImage &image)
{
    XImageRgb out;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    // XGetPixel reads the image's own byte order and bits per pixel, and
    // leaves the pixel value in this machine's.
    auto *pixels = const_cast<XImage *>(&image);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            unsigned char *p = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            p[0] = channel(pixel, image.red_mask);
            p[1] = channel(pixel, image.green_mask);
            p[2] = channel(pixel, image.blue_mask);
        }
    }
    return out;
}

XImageRgb readWindowImage(Display *display, XWindowId window)
{
    XWindowAttributes attributes{};
    XWindowAttributes rootAttributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 ||
        XGetWindowAttributes(display, attributes.root, &rootAttributes) == 0) {
        return {};
    }
    // A window whose visual puts the colours elsewhere than the root's may
    // not hold its pixels as that visual says: Xvfb on s390x offers GLX
    // visuals of depth 24 with Mesa's masks in the order of the bytes in
    // memory (0xff00, 0xff0000, 0xff000000, partly outside the 24 planes),
    // while the pixels drawn there are in the framebuffer's own layout, the
    // root's. What the screen, and so the user, shows is that framebuffer as
    // the root's visual says: read the same area of the root then. Otherwise
    // the window itself, which a compositing desktop keeps whole and the root
    // of rootless Xwayland does not hold at all.
    Drawable source = window;
    int x = 0;
    int y = 0;
    if (!sameMasks(attributes.visual, rootAttributes.visual)) {
        Window child = 0;
        if (XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child) == 0) {
            return {};
        }
        source = attributes.root;
    }
    XImage *image = XGetImage(display, source, x, y, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    XImageRgb out = decodeXImage(*image);
    XDestroyImage(image);
    return out;
}
