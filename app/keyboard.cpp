#include "app/handlers.h"
#include "app/window.h"

#include <GL/freeglut.h>

#include <cstdlib>

namespace {

constexpr unsigned char escapeKey = 27;

// The toolkit carries out a full-screen request in its work pass, after the
// events and timers of the same pass of its loop, and its own full-screen
// flag changes only then. A request made before that is dropped or undone:
// Down then Up in one pass left full screen, and a Down still busy when Up
// came moved the full-screen window back to 700 x 500. So the keys record
// what was asked for last, and one timer callback, which always sees the
// toolkit's flag as carried out, makes the window so.
bool fullScreenAsked = false;
// Down's move and resize are still to come.
bool restoreAfterLeaving = false;

// Leaving full screen puts back the size the window had when it went full
// screen, and the toolkit asks for that size while it carries out the leave,
// after anything asked for in the same pass of its loop. So the move and
// resize to the initial geometry wait until the toolkit no longer counts the
// window as full screen, checking again a millisecond later until then.
void applyAskedScreenMode(int /*unused*/)
{
    const bool fullScreen = glutGet(GLUT_FULL_SCREEN) != 0;
    if (fullScreenAsked) {
        restoreAfterLeaving = false;
        // Pressing Up again while full screen just repeats the request.
        glutFullScreen();
        return;
    }
    if (fullScreen) {
        glutLeaveFullScreen();
        glutTimerFunc(1, applyAskedScreenMode, 0);
        return;
    }
    if (restoreAfterLeaving) {
        restoreAfterLeaving = false;
        glutPositionWindow(initialWindowX, initialWindowY);
        glutReshapeWindow(initialWindowWidth, initialWindowHeight);
    }
}

} // namespace

void onKey(unsigned char key, int /*x*/, int /*y*/)
{
    // Only the character code counts: Shift, Ctrl or Alt held with Esc
    // still quit.
    if (key == escapeKey) {
        std::exit(0);
    }
}

void onSpecialKey(int key, int /*x*/, int /*y*/)
{
    switch (key) {
    case GLUT_KEY_UP:
        fullScreenAsked = true;
        glutTimerFunc(0, applyAskedScreenMode, 0);
        break;
    case GLUT_KEY_DOWN:
        // Works with and without a window manager: the toolkit leaves full
        // screen either way, then the window goes back to where it started.
        fullScreenAsked = false;
        restoreAfterLeaving = true;
        glutTimerFunc(0, applyAskedScreenMode, 0);
        break;
    default:
        break;
    }
}
