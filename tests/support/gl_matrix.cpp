/*
 * Reads matrices and integers back from the current GL context and builds the expected matrices on
 * the CPU, so that a test can hold one against the other. Both sides are flat arrays of 16 with
 * element (row, column) at column * 4 + row, so what GL returns is compared without transposing.
 */
#include "tests/support/gl_matrix.h"

#include <algorithm>
#include <cmath>
#include <sstream>

Matrix currentMatrix(GLenum which)
{
    Matrix m{};
    glGetDoublev(which, m.data());
    return m;
}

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

::testing::AssertionResult matricesNear(const Matrix &actual, const Matrix &expected)
{
    for (int i = 0; i < 16; ++i) {
        // The floor of 1.0 makes the tolerance absolute for small elements: 0 passes against 5e-7,
        // and near 1000 the permitted difference grows to about 1e-3.
        const double scale = std::max({1.0, std::fabs(actual[i]), std::fabs(expected[i])});
        // Equal infinities need a case of their own, since their difference is NaN, which fails
        // the comparison below.
        const bool bothInfinite = std::isinf(actual[i]) && actual[i] == expected[i];
        if (!bothInfinite && !(std::fabs(actual[i] - expected[i]) <= 1e-6 * scale)) {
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

GLint integerState(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}
