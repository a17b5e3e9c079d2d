#include "app/handlers.h"
#include "app/window.h"

#include <GL/freeglut.h>

#include <cstdlib>

namespace {

constexpr unsigned char escapeKey = 27;

// The toolkit carries out a full-screen request in its work pass, after the
// events and timers of the same pass of its loop, and its own full-screen
// flag changes only then. A request made in between is dropped or undone by
// the one still pending: Down then Up in one pass would end out of full
// screen, and a Down still busy when Up comes would move the full-screen
// window back to 700 x 500. So the keys record what was asked for last, and
// a timer callback, which always sees the toolkit's flag as carried out,
// makes the window so.
enum class ScreenRequest {
    none,          // nothing left to do, and no timer scheduled
    fullScreen,    // Up: cover the screen
    initialWindow, // Down: leave full screen, then go back to the initial geometry
};

ScreenRequest pendingRequest = ScreenRequest::none;

// Leaving full screen puts back the size the window had when it went full
// screen, and the toolkit asks for that size while it carries out the leave,
// after anything asked for in the same pass of its loop. So the move and
// resize to the initial geometry wait until the toolkit no longer counts the
// window as full screen, checking again a millisecond later until then.
void carryOutPendingRequest(int /*unused*/)
{
    switch (pendingRequest) {
    case ScreenRequest::fullScreen:
        pendingRequest = ScreenRequest::none;
        // Pressing Up again while full screen just repeats the request.
        glutFullScreen();
        break;
    case ScreenRequest::initialWindow:
        if (glutGet(GLUT_FULL_SCREEN) != 0) {
            glutLeaveFullScreen();
            glutTimerFunc(1, carryOutPendingRequest, 0);
            break;
        }
        pendingRequest = ScreenRequest::none;
        glutPositionWindow(initialWindowX, initialWindowY);
        glutReshapeWindow(initialWindowWidth, initialWindowHeight);
        break;
    case ScreenRequest::none:
        break;
    }
}

// The last key wins. A request already pending has its timer scheduled, and
// that timer carries out whatever is asked for by the time it runs.
void request(ScreenRequest wanted)
{
    const bool timerScheduled = pendingRequest != ScreenRequest::none;
    pendingRequest = wanted;
    if (!timerScheduled) {
        glutTimerFunc(0, carryOutPendingRequest, 0);
    }
}

} // namespace

void onKey(unsigned char key, int /*x*/, int /*y*/)
{
    // Only the character code counts: Shift, Ctrl or Alt held with Esc
    // still quit.
    if (key == escapeKey) {
        // The toolkit is torn down before exit, while every library of the
        // GL driver is still whole. Left to exit, freeglut's own exit
        // handler would destroy the window and close the display, and the
        // driver's teardown that this sets off would run after the
        // destructors of libraries loaded later than freeglut, such as the
        // LLVM that llvmpipe compiles with, and use what they destroyed.
        // glutExit does what that handler does, destroying every window and
        // its context, then closing the display, and leaves the handler
        // nothing to do. Before glutInit (the key handler's own tests) it
        // does nothing. No GL call comes first: a clear of the back buffer
        // after a resize makes zink (Mesa 25) keep a swapchain of the
        // window past its teardown, whose thread then runs in the unloaded
        // Vulkan driver.
        glutExit();
        std::exit(0);
    }
}

void onSpecialKey(int key, int /*x*/, int /*y*/)
{
    switch (key) {
    case GLUT_KEY_UP:
        request(ScreenRequest::fullScreen);
        break;
    case GLUT_KEY_DOWN:
        // Works with and without a window manager: the toolkit leaves full
        // screen either way, then the window goes back to where it started.
        request(ScreenRequest::initialWindow);
        break;
    default:
        break;
    }
}
