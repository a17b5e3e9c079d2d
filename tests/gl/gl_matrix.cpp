/*
 * Copies state out of the current GL context, so one must be current.
 */
#include "tests/gl/gl_matrix.h"

Matrix currentMatrix(GLenum which)
{
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

GLint integerState(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
