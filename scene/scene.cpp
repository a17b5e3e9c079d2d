#include "scene/scene.h"

#include "scene/cube.h"
#include "scene/lighting.h"
#include "scene/view.h"

#include <GL/gl.h>
#include <GL/glut.h>

#include <cmath>

double rotationAngle = 0.0;

namespace {

// Both cubes share the colour; it becomes their ambient and diffuse
// reflectance through colour material.
void drawTurnedCube(GLfloat x, GLfloat y, GLfloat z, GLfloat angle)
{
    glPushMatrix();
    // Translate, then rotate: each cube turns in place about its own
    // vertical axis instead of orbiting the eye.
    glTranslatef(x, y, z);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    glColor3f(0.5f, 0.3f, 0.0f);
    drawCube();
    glPopMatrix();
}

} // namespace

float shownSpinAngle(double angle)
{
    return static_cast<float>(std::fmod(angle, 360.0));
}

void renderFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The lights are placed under the model-view matrix as it stands now:
    // the identity the previous frame left, or the camera transform that
    // each size report since then multiplied onto it.
    setupLighting();
    setupView();

    // Drop the camera again: the cubes are placed in eye coordinates.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLfloat angle = shownSpinAngle(rotationAngle);
    drawTurnedCube(1.0f, 0.0f, -5.0f, angle);
    drawTurnedCube(-1.0f, 2.0f, -8.0f, angle);

    rotationAngle += 1.0;
    glutSwapBuffers();
}
