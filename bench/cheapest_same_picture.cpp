// The honest limit for zerthavel's picture: the same two lit, spinning cubes
// in the same window, drawn the cheapest way OpenGL 1.1 allows. Everything
// that does not change between frames is set once: the render state, the
// lights (placed once under the identity, so they sit where zerthavel's
// steady frames put them), the material and colour, and the cube as a
// display list compiled once. The projection is set only when the size
// changes. A frame is then the clear, two placed calls of the list and the
// swap, and it turns the cubes one degree further, as zerthavel's frames do.
//
// It shares no code with zerthavel: the numbers of the scene are written out
// here again, and the benchmark checks that both draw the same pixels.

#include "glut_window.h"

#include <GL/glu.h>
#include <GL/glut.h>

namespace {

GLuint cubeList = 0;
int spinDegrees = 0; // the turn of the frame being drawn, kept within [0, 360)

struct Face {
    GLfloat normal[3];
    GLfloat corners[4][3]; // counter-clockwise seen from outside
};

// Edge 2, centred on the origin; face by face in the order zerthavel sends
// them, each with its corners in the same order.
constexpr Face cubeFaces[] = {
    {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
    {{0, 0, -1}, {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}}},
    {{0, 1, 0}, {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}},
    {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
    {{1, 0, 0}, {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}}},
    {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
};

void setUpOnce()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);

    // Gold light: the same colours for both lights and the light model's
    // ambient; two point lights diagonally opposite about the line of sight,
    // level with the eye.
    const GLfloat ambient[] = {0.24725f, 0.1995f, 0.07f, 1.0f};
    const GLfloat diffuse[] = {0.75164f, 0.60648f, 0.22648f, 1.0f};
    const GLfloat specular[] = {0.626281f, 0.555802f, 0.366065f, 1.0f};
    const GLfloat positions[2][4] = {{3.0f, 3.0f, 0.0f, 1.0f}, {-3.0f, -3.0f, 0.0f, 1.0f}};
    const GLenum lights[2] = {GL_LIGHT0, GL_LIGHT1};
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity(); // the positions are taken in eye coordinates
    glEnable(GL_LIGHTING);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    for (int i = 0; i < 2; ++i) {
        glLightfv(lights[i], GL_AMBIENT, ambient);
        glLightfv(lights[i], GL_DIFFUSE, diffuse);
        glLightfv(lights[i], GL_SPECULAR, specular);
        glLightfv(lights[i], GL_POSITION, positions[i]);
        glEnable(lights[i]);
    }

    // The cubes' colour is their ambient and diffuse reflectance; a white
    // highlight of shininess 20 on top.
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(0.5f, 0.3f, 0.0f);
    glMaterialfv(GL_FRONT, GL_SPECULAR, white);
    glMateriali(GL_FRONT, GL_SHININESS, 20);

    // Each face as two triangles, cut along the diagonal from its first
    // corner to its third. That is how Mesa cuts the quads that zerthavel
    // sends in immediate mode; a display list of the same quads is cut along
    // the other diagonal, and as the lighting is worked out at the corners
    // and blended across each triangle, the faces would come out up to 16
    // levels different.
    const int triangleCorners[] = {0, 1, 2, 0, 2, 3};
    cubeList = glGenLists(1);
    glNewList(cubeList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (const Face &face : cubeFaces) {
        glNormal3fv(face.normal);
        for (const int corner : triangleCorners) {
            glVertex3fv(face.corners[corner]);
        }
    }
    glEnd();
    glEndList();
}

void onReshape(int width, int height)
{
    if (height == 0) {
        height = 1;
    }
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Rounded to single precision, as zerthavel keeps its aspect ratio.
    const auto aspect = static_cast<float>(static_cast<double>(width) / height);
    gluPerspective(90.0, aspect, 0.01, 200.0);
    glMatrixMode(GL_MODELVIEW);
}

void drawPlacedCube(GLfloat x, GLfloat y, GLfloat z, GLfloat angle)
{
    glPushMatrix();
    glTranslatef(x, y, z);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    glCallList(cubeList);
    glPopMatrix();
}

void drawFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const auto angle = static_cast<GLfloat>(spinDegrees);
    drawPlacedCube(1.0f, 0.0f, -5.0f, angle);
    drawPlacedCube(-1.0f, 2.0f, -8.0f, angle);
    spinDegrees = (spinDegrees + 1) % 360;
    glutSwapBuffers();
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindow(argc, argv, "cheapest-same-picture", setUpOnce, drawFrame, onReshape);
}
