// The limit of the set-up: the same window as zerthavel (double-buffered RGB
// with depth, 700 x 500 at the top-left), and frames that only clear colour
// and depth and swap, as fast as the toolkit's idle loop allows.

#include <GL/glut.h>

#include <cstdlib>

namespace {

void drawEmptyFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

void onReshape(int width, int height)
{
    glViewport(0, 0, width, height);
}

// Esc quits, as in zerthavel, so that a traced run can end cleanly.
void onKey(unsigned char key, int, int)
{
    if (key == 27) {
        std::exit(0);
    }
}

} // namespace

int main(int argc, char **argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(700, 500);
    glutCreateWindow("clear-swap");
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glutDisplayFunc(drawEmptyFrame);
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKey);
    glutIdleFunc(drawEmptyFrame);
    glutMainLoop();
    return 0;
}
