#include "app/handlers.h"
#include "app/window.h"

#include <GL/glut.h>

#include <cstdlib>

namespace {
constexpr unsigned char escapeKey = 27;
}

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
        // Both calls leave full screen first when the toolkit is in it, with
        // or without a window manager; then the window goes back to where it
        // started.
        glutPositionWindow(initialWindowX, initialWindowY);
        glutReshapeWindow(initialWindowWidth, initialWindowHeight);
        break;
    default:
        break;
    }
}
