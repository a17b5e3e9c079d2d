/*
 * Checks the GL state that setupView and onReshape leave behind, by reading back the matrices, the
 * viewport and the matrix mode. The table of sizes sends one report per row and compares the
 * outcome with values worked out beforehand. The ViewTest cases go on to repeated calls and odd
 * starting states, where the two matrices behave differently: the projection is replaced each
 * time, while the camera is multiplied onto the model-view matrix and so adds up.
 */
#include "scene/view.h"

#include "tests/gl/gl_matrix.h"
#include "tests/gl/gl_test_env.h"
#include "tests/support/named_rows.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// The program's perspective: 90 degrees vertical, near 0.01, far 200.
Matrix perspectiveFor(double aspect)
{
    // The angle and the two plane distances repeat the literals in setupView, so a change there
    // must be made here too.
    return perspectiveMatrix(90.0, aspect, 0.01, 200.0);
}

std::array<GLint, 4> viewport()
{
    std::array<GLint, 4> v{};
    glGetIntegerv(GL_VIEWPORT, v.data());
    return v;
}

struct SizeCase : named_rows::Named {
    int width;
    int height;
    float aspect; // exact, in single precision
    std::array<GLint, 4> viewport;
};

class SizeReportTest : public FreshProgramTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SizeReportTest, SetsAspectViewportAndProjection)
{
    const SizeCase &c = GetParam();
    onReshape(c.width, c.height);

    // Exact equality holds although onReshape divides in double: for whole numbers this small,
    // rounding the quotient to double and then to float gives the same value as dividing in float.
    EXPECT_EQ(aspectRatio, c.aspect);
    EXPECT_EQ(viewport(), c.viewport);
    // GLU refuses a zero aspect ratio and leaves the projection as it finds
    // it: then the identity loaded just before must be what remains.
    const Matrix expected = c.aspect == 0.0f ? identityMatrix() : perspectiveFor(c.aspect);
    EXPECT_TRUE(matricesNear(currentMatrix(GL_PROJECTION_MATRIX), expected));
    EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
    // GLU turns down a zero aspect ratio without raising a GL error, so the zero-width rows must
    // pass this as well.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// In zero_both the height becomes 1 first, so the ratio is 0 / 1 = 0 and not a NaN, and the row
// expects the identity projection.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeReportTest,
    ::testing::Values(SizeCase{{"initial_700x500"}, 700, 500, 1.4f, {0, 0, 700, 500}},
                      // Ten thirds, not the 3 that an integer division would give.
                      SizeCase{{"wide_1000x300"}, 1000, 300, 10.0f / 3.0f, {0, 0, 1000, 300}},
                      SizeCase{{"tall_500x700"}, 500, 700, 5.0f / 7.0f, {0, 0, 500, 700}},
                      SizeCase{{"zero_height"}, 700, 0, 700.0f, {0, 0, 700, 1}},
                      SizeCase{{"zero_width"}, 0, 500, 0.0f, {0, 0, 0, 500}},
                      SizeCase{{"zero_both"}, 0, 0, 0.0f, {0, 0, 0, 1}},
                      SizeCase{{"one_pixel"}, 1, 1, 1.0f, {0, 0, 1, 1}}),
    named_rows::rowName<SizeCase>);

using ViewTest = FreshProgramTest;

TEST_F(ViewTest, EachSizeReportMultipliesTheCameraOntoTheModelView)
{
    onReshape(700, 500);
    // Looking from z = 5 at the origin with y up involves no turn, so the camera is a plain shift
    // by -5. The match also needs the model-view matrix to be the identity when the case begins.
    EXPECT_TRUE(matricesNear(currentMatrix(GL_MODELVIEW_MATRIX), translationMatrix(0, 0, -5)));

    // The same size again changes neither projection nor viewport, but the
    // camera goes on once more.
    const Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    onReshape(700, 500);
    EXPECT_TRUE(matricesNear(currentMatrix(GL_MODELVIEW_MATRIX), translationMatrix(0, 0, -10)));
    EXPECT_TRUE(matricesNear(currentMatrix(GL_PROJECTION_MATRIX), projection));
    EXPECT_EQ(viewport(), (std::array<GLint, 4>{0, 0, 700, 500}));
}

TEST_F(ViewTest, CameraGoesOntoWhateverTheModelViewHolds)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A turn about x and a shift along z do not commute, so the comparison below also pins the
    // order: the camera goes on the right.
    glRotated(30.0, 1.0, 0.0, 0.0);
    const Matrix before = currentMatrix(GL_MODELVIEW_MATRIX);

    setupView();

    EXPECT_TRUE(matricesNear(currentMatrix(GL_MODELVIEW_MATRIX),
                             multiply(before, translationMatrix(0, 0, -5))));
}

TEST_F(ViewTest, ProjectionIsRebuiltNotAccumulated)
{
    onReshape(1000, 300);
    // Were the projection not reset, these two calls would leave it multiplied by itself.
    setupView();
    setupView();
    EXPECT_TRUE(matricesNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveFor(10.0f / 3.0f)));
    // A new shape takes effect at once.
    onReshape(500, 700);
    EXPECT_TRUE(matricesNear(currentMatrix(GL_PROJECTION_MATRIX), perspectiveFor(5.0f / 7.0f)));
}

TEST_F(ViewTest, EndsInModelViewModeWhateverModeItStartsIn)
{
    for (GLenum mode : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
        glMatrixMode(mode);
        setupView();
        EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW) << "setupView from mode " << mode;
        // setupView has just switched to model-view, so the starting mode has to be set again for
        // onReshape.
        glMatrixMode(mode);
        onReshape(640, 480);
        EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW) << "onReshape from mode " << mode;
    }
}

TEST_F(ViewTest, PushesNothingOntoTheMatrixStacks)
{
    // Depths are compared with those at the start; an unmatched push would add a level at every
    // size report until the stack overflowed.
    const GLint modelViewDepth = integerState(GL_MODELVIEW_STACK_DEPTH);
    const GLint projectionDepth = integerState(GL_PROJECTION_STACK_DEPTH);
    onReshape(700, 500);
    setupView();
    EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), modelViewDepth);
    EXPECT_EQ(integerState(GL_PROJECTION_STACK_DEPTH), projectionDepth);
}

} // namespace
