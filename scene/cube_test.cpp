#include "scene/cube.h"

#include "tests/gl/gl_test_env.h"
#include "tests/support/named_rows.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

// Each face in turn is rotated to face the viewer head on. Lit by a
// directional light from the viewer, it shows bright only if it survives
// back-face culling (its corners run counter-clockwise) and its normal
// points outwards.
struct FaceCase : named_rows::Named {
    GLfloat angle;
    GLfloat axisX, axisY, axisZ;
};

class CubeFaceTest : public FreshProgramTest, public ::testing::WithParamInterface<FaceCase> {
  protected:
    static constexpr int width = 700;
    static constexpr int height = 500;

    static Rgb drawAndRead(int x, int y)
    {
        const FaceCase &c = GetParam();
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.5, 3.5, -2.5, 2.5, -10.0, 10.0); // 100 pixels per unit
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat fromViewer[] = {0.0f, 0.0f, 1.0f, 0.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, fromViewer);
        glEnable(GL_LIGHT0);
        glEnable(GL_LIGHTING);
        glEnable(GL_CULL_FACE);
        glRotatef(c.angle, c.axisX, c.axisY, c.axisZ);
        glClear(GL_COLOR_BUFFER_BIT);
        drawCube();
        glFinish();
        glReadBuffer(GL_BACK);
        unsigned char rgb[3] = {0, 0, 0};
        glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
        return {rgb[0], rgb[1], rgb[2]};
    }
};

TEST_P(CubeFaceTest, FaceTowardsTheViewerIsDrawnAndLitFromItsFront)
{
    // GL's default material and light: 0.2 * 0.2 ambient + 0.8 diffuse.
    const Rgb centre = drawAndRead(width / 2, height / 2);
    const int expected = 214; // 0.84 * 255
    EXPECT_NEAR(centre.r, expected, 2);
    EXPECT_NEAR(centre.g, expected, 2);
    EXPECT_NEAR(centre.b, expected, 2);
}

TEST_P(CubeFaceTest, EdgeLengthIsTwo)
{
    // The face covers x from 250 to 450: just inside is lit, just outside not.
    EXPECT_GT(drawAndRead(width / 2 + 95, height / 2 + 95).r, 100);
    EXPECT_EQ(drawAndRead(width / 2 + 105, height / 2).r, 0);
    EXPECT_EQ(drawAndRead(width / 2, height / 2 - 105).r, 0);
}

INSTANTIATE_TEST_SUITE_P(Faces, CubeFaceTest,
                         ::testing::Values(FaceCase{{"front"}, 0.0f, 0.0f, 1.0f, 0.0f},
                                           FaceCase{{"back"}, 180.0f, 0.0f, 1.0f, 0.0f},
                                           FaceCase{{"top"}, 90.0f, 1.0f, 0.0f, 0.0f},
                                           FaceCase{{"bottom"}, -90.0f, 1.0f, 0.0f, 0.0f},
                                           FaceCase{{"right"}, -90.0f, 0.0f, 1.0f, 0.0f},
                                           FaceCase{{"left"}, 90.0f, 0.0f, 1.0f, 0.0f}),
                         named_rows::rowName<FaceCase>);

} // namespace
