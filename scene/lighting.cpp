#include "scene/lighting.h"

#include <GL/gl.h>

void setupLighting()
{
    // Gold tones. The blue ambient really is 0.07 and the red specular
    // 0.626281; both lights share all three colours.
    const GLfloat ambient[] = {0.24725f, 0.1995f, 0.07f, 1.0f};
    const GLfloat diffuse[] = {0.75164f, 0.60648f, 0.22648f, 1.0f};
    const GLfloat specular[] = {0.626281f, 0.555802f, 0.366065f, 1.0f};
    // Diagonally opposite about the line of sight; w = 1 makes them points.
    const GLfloat light0Position[] = {3.0f, 3.0f, 0.0f, 1.0f};
    const GLfloat light1Position[] = {-3.0f, -3.0f, 0.0f, 1.0f};
    const GLfloat materialSpecular[] = {1.0f, 1.0f, 1.0f, 1.0f};

    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, light0Position);
    glEnable(GL_LIGHT0);

    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT1, GL_POSITION, light1Position);
    glEnable(GL_LIGHT1);

    glMaterialfv(GL_FRONT, GL_SPECULAR, materialSpecular);
    glMateriali(GL_FRONT, GL_SHININESS, 20);
}
