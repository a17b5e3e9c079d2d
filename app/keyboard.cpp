#include "app/handlers.h"
#include "app/window.h"

#include <GL/freeglut.h>

#include <cstdlib>

namespace {

constexpr unsigned char escapeKey = 27;

// Leaving full screen puts back the size the window had when it went full
// screen, and the toolkit asks for that size while it carries out the leave,
// after anything asked for in the same pass of its loop. So the move and
// resize to the initial geometry wait until the toolkit no longer counts the
// window as full screen, checking again a millisecond later until then.
void moveToInitialGeometryOnceWindowed(int /*unused*/)
{
    if (glutGet(GLUT_FULL_SCREEN) != 0) {
        glutTimerFunc(1, moveToInitialGeometryOnceWindowed, 0);
        return;
    }
    glutPositionWindow(initialWindowX, initialWindowY);
    glutReshapeWindow(initialWindowWidth, initialWindowHeight);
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
        // Pressing it again while full screen just repeats the request.
        glutFullScreen();
        break;
    case GLUT_KEY_DOWN:
        // Works with and without a window manager: the toolkit leaves full
        // screen either way, then the window goes back to where it started.
        glutLeaveFullScreen();
        moveToInitialGeometryOnceWindowed(0);
        break;
    default:
        break;
    }
}
