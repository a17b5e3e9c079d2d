// Prints how far Windows' own frame reaches around the drawing area of a
// window of zerthavel's style: left, top, right and bottom, in pixels, one
// line. freeglut on Windows asks for its window with this style and places
// the frame, not the drawing area, at the position asked for, so the drawing
// area of a window asked for at (0, 0) sits at (left, top). Under Wine the
// frame is Wine's own: its width and the caption's height change from one
// Wine version to the next, so the end-to-end tests ask Wine itself.

#include <windows.h>

#include <cstdio>

int main()
{
    const LONG width = 700;
    const LONG height = 500;
    RECT frame = {0, 0, width, height};
    if (AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0) == 0) {
        return 1;
    }
    std::printf("%ld %ld %ld %ld\n", -frame.left, -frame.top, frame.right - width,
                frame.bottom - height);
    return 0;
}
