#include "app/handlers.h"
#include "app/late_frames.h"
#include "app/render_state.h"
#include "app/window.h"

#include <GL/glut.h>

int main(int argc, char **argv)
{
    // The toolkit takes the options it knows; the program reads none itself.
    glutInit(&argc, argv);
    letLateFramesGo();
    openWindow();
    initRenderState();

    glutDisplayFunc(renderFrame);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKey);
    glutSpecialFunc(onSpecialKey);
    // The frame routine doubles as the idle handler, so frames come without
    // pause and the spin follows the frame rate.
    glutIdleFunc(renderFrame);

    glutMainLoop();
    return 0;
}
