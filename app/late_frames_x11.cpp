#include "app/late_frame_error.h"
#include "app/late_frames.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

// A driver that puts each swapped frame into the window from a thread of
// its own (zink on lavapipe, from its swapchain's thread) does so when
// nothing in GL waits for it, not even glFinish. When the program ends, the
// toolkit destroys the window, and a frame put there after that is
// BadDrawable from X_PutImage, which Xlib's default handler turns into exit
// status 1 while the program is ending with 0. The program itself puts no
// image anywhere, so that error is only ever the driver's frame for a
// window that is gone.
bool isLateFrameError(const XErrorEvent &error)
{
    return error.error_code == BadDrawable && error.request_code == X_PutImage;
}

namespace {

XErrorHandler previousHandler = nullptr;

// A late frame is let go; every other error goes to the handler there was.
int onXError(Display *display, XErrorEvent *error)
{
    if (isLateFrameError(*error)) {
        return 0;
    }
    return previousHandler(display, error);
}

} // namespace

void letLateFramesGo()
{
    previousHandler = XSetErrorHandler(onXError);
}
