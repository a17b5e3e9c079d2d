#include "app/late_frames.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

namespace {

XErrorHandler previousHandler = nullptr;

// Zink on lavapipe (Mesa 25) puts each swapped frame into the window from
// its swapchain's own thread, which nothing in GL waits for: not glFinish,
// nor the clear that Esc gives it first (that waits on Mesa 22). When the
// program ends, the toolkit destroys the window, and a frame put there
// after that is BadDrawable from X_PutImage, which Xlib's default handler
// turns into exit status 1 while the program is ending with 0. The program
// itself puts no image anywhere: that error is only ever the driver's frame
// for a window that is gone, and is let go. Every other error goes to the
// handler there was, as before.
int onXError(Display *display, XErrorEvent *error)
{
    if (error->error_code == BadDrawable && error->request_code == X_PutImage) {
        return 0;
    }
    return previousHandler(display, error);
}

} // namespace

void letLateFramesGo()
{
    previousHandler = XSetErrorHandler(onXError);
}
