#include "scene/view.h"

#include <GL/gl.h>
#include <GL/glu.h>

float aspectRatio = 0.0f;

void setupView()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(90.0, aspectRatio, 0.01, 200.0);

    // The camera is multiplied onto whatever the model-view matrix holds. The
    // frame routine resets it straight afterwards, so in practice this only
    // decides where the next frame's lights sit after a size report.
    glMatrixMode(GL_MODELVIEW);
    gluLookAt(0.0, 0.0, 5.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
}

void onReshape(int width, int height)
{
    if (height == 0) {
        height = 1; // a window shrunk to nothing must not divide by zero
    }
    aspectRatio = static_cast<float>(static_cast<double>(width) / static_cast<double>(height));
    glViewport(0, 0, width, height);
    setupView();
}
