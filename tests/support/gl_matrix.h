#pragma once

// Reading GL matrices back and comparing them with matrices the tests build
// themselves, column-major as GL keeps them.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

using Matrix = std::array<double, 16>;

Matrix currentMatrix(GLenum which); // GL_MODELVIEW_MATRIX or GL_PROJECTION_MATRIX
Matrix identityMatrix();
Matrix translationMatrix(double x, double y, double z);
Matrix multiply(const Matrix &a, const Matrix &b);

// Element-wise, with a tolerance relative to the larger magnitude: GL keeps
// matrices in single precision.
::testing::AssertionResult matricesNear(const Matrix &actual, const Matrix &expected);

GLint integerState(GLenum name);
