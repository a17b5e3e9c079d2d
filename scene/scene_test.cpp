#include "scene/scene.h"

#include "app/render_state.h"
#include "scene/view.h"
#include "tests/gl/gl_matrix.h"
#include "tests/gl/gl_test_env.h"
#include "tests/support/named_rows.h"
#include "tests/support/scene_facts.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

using Vec4 = std::array<GLfloat, 4>;

Vec4 lightPosition(GLenum light)
{
    Vec4 v{};
    glGetLightfv(light, GL_POSITION, v.data());
    return v;
}

// A program that has started: one-time state set and the first size report
// handled, as the toolkit does before the first frame.
class FrameTest : public FreshProgramTest {
  protected:
    void SetUp() override
    {
        FreshProgramTest::SetUp();
        initRenderState();
        onReshape(700, 500);
    }
};

TEST_F(FrameTest, AngleCountsFramesExactly)
{
    EXPECT_EQ(rotationAngle, 0.0);
    renderFrame();
    EXPECT_EQ(rotationAngle, 1.0);
    for (int frame = 2; frame <= 360; ++frame) {
        renderFrame();
    }
    // A full turn looks like the start, but the count is never wrapped.
    EXPECT_EQ(rotationAngle, 360.0);
    renderFrame();
    EXPECT_EQ(rotationAngle, 361.0);
}

TEST_F(FrameTest, LeavesIdentityModelViewAndTheStackAsItFoundIt)
{
    // Whatever came before: a size report, a deeper stack, another mode.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMatrixMode(GL_PROJECTION);
    const GLint depth = integerState(GL_MODELVIEW_STACK_DEPTH);
    ASSERT_EQ(depth, 2);

    for (int frame = 0; frame < 3; ++frame) {
        renderFrame();
        EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
        EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), depth);
        EXPECT_TRUE(matricesNear(currentMatrix(GL_MODELVIEW_MATRIX), identityMatrix()));
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(FrameTest, FrameSetsTheProjectionAndTheCubeColourAsMaterial)
{
    onReshape(1000, 300);
    renderFrame();

    Matrix projection = currentMatrix(GL_PROJECTION_MATRIX);
    EXPECT_NEAR(projection[0], 0.3, 1e-6); // 1 / (10/3)
    EXPECT_NEAR(projection[5], 1.0, 1e-6);
    // Colour material makes the cube colour the front faces' ambient and
    // diffuse reflectance.
    const Vec4 cubeColour = {scene_facts::cubeColour[0], scene_facts::cubeColour[1],
                             scene_facts::cubeColour[2], 1.0f};
    Vec4 ambient{};
    Vec4 diffuse{};
    Vec4 colour{};
    glGetMaterialfv(GL_FRONT, GL_AMBIENT, ambient.data());
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse.data());
    glGetFloatv(GL_CURRENT_COLOR, colour.data());
    EXPECT_EQ(colour, cubeColour);
    EXPECT_EQ(ambient, cubeColour);
    EXPECT_EQ(diffuse, cubeColour);
}

// The lights are placed before the frame resets the model-view, so each size
// report since the previous frame moves them 5 deeper for one frame.
struct LightCase : named_rows::Named {
    int framesBefore;
    int sizeReports;
    GLfloat z;
};

class LightPlacementTest : public FrameTest, public ::testing::WithParamInterface<LightCase> {};

TEST_P(LightPlacementTest, LightsSitInEyeCoordinates)
{
    const LightCase &c = GetParam();
    for (int i = 0; i < c.framesBefore; ++i) {
        renderFrame();
    }
    for (int i = 0; i < c.sizeReports; ++i) {
        onReshape(700, 500);
    }

    renderFrame();
    EXPECT_EQ(lightPosition(GL_LIGHT0), (Vec4{3.0f, 3.0f, c.z, 1.0f}));
    EXPECT_EQ(lightPosition(GL_LIGHT1), (Vec4{-3.0f, -3.0f, c.z, 1.0f}));

    // The next frame is back under the identity.
    renderFrame();
    EXPECT_EQ(lightPosition(GL_LIGHT0), (Vec4{3.0f, 3.0f, 0.0f, 1.0f}));
    EXPECT_EQ(lightPosition(GL_LIGHT1), (Vec4{-3.0f, -3.0f, 0.0f, 1.0f}));
}

// The fixture has already made the start-up size report.
INSTANTIATE_TEST_SUITE_P(SizeReports, LightPlacementTest,
                         ::testing::Values(LightCase{{"first_frame"}, 0, 0, -5.0f},
                                           LightCase{{"no_report_since_last_frame"}, 1, 0, 0.0f},
                                           LightCase{{"one_report"}, 1, 1, -5.0f},
                                           LightCase{{"two_reports"}, 1, 2, -10.0f},
                                           LightCase{{"three_reports"}, 4, 3, -15.0f}),
                         named_rows::rowName<LightCase>);

// The turn shown is the frame count modulo 360 whatever the count; the
// expected values come from integer arithmetic.
TEST(ShownSpinAngle, IsTheCountModulo360)
{
    const std::uint64_t counts[] = {0,
                                    1,
                                    359,
                                    360,
                                    361,
                                    719,
                                    (1ull << 24) - 1,
                                    1ull << 24,
                                    (1ull << 24) + 1,
                                    (1ull << 24) + 3,
                                    (1ull << 25) + 1,
                                    (1ull << 40) + 7,
                                    (1ull << 53) - 2,
                                    (1ull << 53) - 1};
    for (std::uint64_t count : counts) {
        EXPECT_EQ(shownSpinAngle(static_cast<double>(count)), static_cast<float>(count % 360))
            << "count " << count;
    }
}

TEST(ShownSpinAngle, StepsOneDegreePerFrameFarBeyondSinglePrecision)
{
    // Past 2^24 a float can't count whole degrees; past 2^25 not even
    // every other one. The turn shown must still move by exactly one.
    for (std::uint64_t start : {(1ull << 24) - 5, (1ull << 25) - 5, (1ull << 53) - 400}) {
        for (std::uint64_t count = start; count < start + 370 && count < (1ull << 53); ++count) {
            const float now = shownSpinAngle(static_cast<double>(count));
            const float next = shownSpinAngle(static_cast<double>(count + 1));
            const float step = next >= now ? next - now : next + 360.0f - now;
            ASSERT_EQ(step, 1.0f) << "from count " << count;
        }
    }
}

} // namespace
