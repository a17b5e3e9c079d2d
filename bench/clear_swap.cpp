// The limit of the set-up: the same window as zerthavel (double-buffered RGB
// with depth, 700 x 500 at the top-left), and frames that only clear colour
// and depth and swap, as fast as the toolkit's idle loop allows.

#include "glut_window.h"

#include <GL/gl.h>
#include <GL/glut.h>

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

void setUpOnce()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindow(argc, argv, "clear-swap", setUpOnce, drawEmptyFrame, onReshape);
}
