/*
 * Reads a window's position, size and pixels over a connection that stays the caller's. Pixels
 * come back as packed RGB, three bytes each, top row first.
 */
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

XImageRgb readWindowImage(Display *display, XWindowId window)
{
    XImageRgb out;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return out;
    }
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return out;
    }
    // The size is set only once the image is in hand, so both early returns hand back an untouched
    // result.
    out.width = attributes.width;
    out.height = attributes.height;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Rows follow each other without padding: in a window 700 wide, pixel (2, 1) starts at
            // byte (700 + 2) * 3 = 2106.
            unsigned char *p = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
            // The shifts go with masks of 0xff0000, 0xff00 and 0xff: pixel 0x804020 gives 128, 64,
            // 32.
            p[0] = static_cast<unsigned char>((pixel & image->red_mask) >> 16);
            p[1] = static_cast<unsigned char>((pixel & image->green_mask) >> 8);
            p[2] = static_cast<unsigned char>(pixel & image->blue_mask);
        }
    }
    XDestroyImage(image);
    return out;
}
