#include "app/render_state.h"

#include <GL/gl.h>

void initRenderState()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glShadeModel(GL_SMOOTH);
    glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
    // GL's initial depth function (GL_LESS), culled face (GL_BACK) and front
    // face rule (GL_CCW) are what the cube model is written for; they are
    // deliberately left alone.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
}
