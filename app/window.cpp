#include "app/window.h"

#include <GL/glut.h>

void openWindow()
{
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(initialWindowX, initialWindowY);
    glutInitWindowSize(initialWindowWidth, initialWindowHeight);
    // The window identifier is not kept: every later toolkit call acts on the
    // current window, which is always this one.
    glutCreateWindow(windowTitle);
}
