#pragma once

// 4 x 4 matrices, column-major as GL keeps them, built from their
// definitions rather than through GL or GLU.

#include <gtest/gtest.h>

#include <array>

using Matrix = std::array<double, 16>;

Matrix identityMatrix();
Matrix translationMatrix(double x, double y, double z);
// A turn by the right-hand rule about the axis, which need not be unit.
Matrix rotationMatrix(double degrees, double x, double y, double z);
Matrix perspectiveMatrix(double fovyDegrees, double aspect, double nearPlane, double farPlane);
Matrix multiply(const Matrix &a, const Matrix &b);
// The point (x, y, z, w) times the matrix.
std::array<double, 4> transform(const Matrix &m, const std::array<double, 4> &v);

// Element-wise, with a tolerance relative to the larger magnitude: GL keeps
// matrices in single precision.
::testing::AssertionResult matricesNear(const Matrix &actual, const Matrix &expected,
                                        double tolerance = 1e-6);
