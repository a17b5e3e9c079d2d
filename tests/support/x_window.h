#pragma once

// Reading a window back as the X server holds it: where it is and what it
// shows. Shared by the GL tests' own connection and by XClient.

#include <cstddef>
#include <vector>

// Xlib's macros (None, Bool, ...) break GoogleTest, so Xlib stays out of
// this header: these are its Display and Window types.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name, declared to match
struct _XImage;   // NOLINT(bugprone-reserved-identifier): Xlib's own name, declared to match
using XWindowId = unsigned long;

struct XWindowGeometry {
    int x = 0; // the window's inside, relative to the root
    int y = 0;
    int width = 0;
    int height = 0;
};

// What a window shows, top row first, 8 bits per channel.
struct XImageRgb {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    // Rows counted from the bottom, as in GL.
    [[nodiscard]] const unsigned char *at(int x, int yFromBottom) const
    {
        return &rgb[(static_cast<size_t>(height - 1 - yFromBottom) * width + x) * 3];
    }
};

XWindowGeometry readWindowGeometry(_XDisplay *display, XWindowId window);
// The whole window as the screen shows it; empty (width 0) if it cannot be
// read.
XImageRgb readWindowImage(_XDisplay *display, XWindowId window);
// An image as its own red, green and blue masks say, whatever its byte
// order, bits per pixel and channel widths; each channel scaled to 8 bits.
XImageRgb decodeXImage(const _XImage &image);
