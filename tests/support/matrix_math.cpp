/*
 * Computes the transformations a test expects in plain double arithmetic, independently of GL. The
 * builders return matrices that multiply chains and transform applies to a point, all with element
 * (row, column) at column * 4 + row. In a product the right-hand matrix acts first, as with GL's
 * own matrix calls: multiply(translation, rotation) turns a point and then moves it.
 */
#include "tests/support/matrix_math.h"

#include <algorithm>
#include <cmath>
#include <sstream>

Matrix identityMatrix()
{
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

Matrix translationMatrix(double x, double y, double z)
{
    Matrix m = identityMatrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Matrix rotationMatrix(double degrees, double x, double y, double z)
{
    // The formula below holds for a unit axis only. The axis must not be zero, or the division
    // fills the rotation with NaN.
    const double length = std::sqrt(x * x + y * y + z * z);
    x /= length;
    y /= length;
    z /= length;
    const double r = degrees * M_PI / 180.0;
    const double c = std::cos(r);
    const double s = std::sin(r);
    const double t = 1.0 - c;
    Matrix m = identityMatrix();
    // Cosine times identity, plus (1 - cosine) times the axis's outer product, plus sine times its
    // cross-product matrix. For 90 degrees about z, c = 0 and s = 1, so m[1] = 1 and m[4] = -1:
    // the x axis turns onto y.
    m[0] = t * x * x + c;
    m[1] = t * x * y + s * z;
    m[2] = t * x * z - s * y;
    m[4] = t * x * y - s * z;
    m[5] = t * y * y + c;
    m[6] = t * y * z + s * x;
    m[8] = t * x * z + s * y;
    m[9] = t * y * z - s * x;
    m[10] = t * z * z + c;
    return m;
}

Matrix perspectiveMatrix(double fovyDegrees, double aspect, double nearPlane, double farPlane)
{
    // Dividing by 360 halves the angle and converts it to radians in one step: 90 degrees gives
    // tan(45 degrees) = 1, so f = 1.
    const double f = 1.0 / std::tan(fovyDegrees * M_PI / 360.0);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    // Maps the near plane to depth -1 and the far plane to 1 after the division by w = -z. With
    // planes 1 and 3, m[10] = -2 and m[14] = -3: z = -1 gives -1 / 1, and z = -3 gives 3 / 3.
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1.0;
    m[14] = 2.0 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

Matrix multiply(const Matrix &a, const Matrix &b)
{
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += a[k * 4 + row] * b[column * 4 + k];
            }
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

std::array<double, 4> transform(const Matrix &m, const std::array<double, 4> &v)
{
    std::array<double, 4> out{};
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 4; ++k) {
            out[row] += m[k * 4 + row] * v[k];
        }
    }
    return out;
}

::testing::AssertionResult matricesNear(const Matrix &actual, const Matrix &expected,
                                        double tolerance)
{
    for (int i = 0; i < 16; ++i) {
        const double scale = std::max({1.0, std::fabs(actual[i]), std::fabs(expected[i])});
        const bool bothInfinite = std::isinf(actual[i]) && actual[i] == expected[i];
        // Written as a negated <= so that a NaN element counts as a mismatch; a plain > would let
        // it pass.
        if (!bothInfinite && !(std::fabs(actual[i] - expected[i]) <= tolerance * scale)) {
            std::ostringstream out;
            out << "element " << i << " (column " << i / 4 << ", row " << i % 4 << ") is "
                << actual[i] << ", expected " << expected[i] << "\nactual:";
            for (double v : actual) {
                out << ' ' << v;
            }
            return ::testing::AssertionFailure() << out.str();
        }
    }
    return ::testing::AssertionSuccess();
}
