#pragma once

// Reading GL state back: matrices and integers.

#include "tests/support/matrix_math.h"

#include <GL/gl.h>

Matrix currentMatrix(GLenum which); // GL_MODELVIEW_MATRIX or GL_PROJECTION_MATRIX
GLint integerState(GLenum name);
