#pragma once

// What the benchmark's two GLUT programs share with each other and with
// zerthavel's window: double-buffered RGB with depth, 700 x 500 at the
// top-left, one routine that is both the display and the idle handler, and
// Esc to quit, so that a traced run can end cleanly.

#include <GL/glut.h>

#include <cstdlib>

namespace bench {

inline void quitOnEsc(unsigned char key, int /*x*/, int /*y*/)
{
    if (key == 27) {
        std::exit(0);
    }
}

// Opens the window titled `title`, calls `setUp` once its GL context is
// current, registers the handlers and enters the toolkit's loop, which does
// not return.
inline int runWindow(int argc, char **argv, const char *title, void (*setUp)(), void (*drawFrame)(),
                     void (*onReshape)(int, int))
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(700, 500);
    glutCreateWindow(title);
    setUp();
    glutDisplayFunc(drawFrame);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(quitOnEsc);
    glutIdleFunc(drawFrame);
    glutMainLoop();
    return 0;
}

} // namespace bench
