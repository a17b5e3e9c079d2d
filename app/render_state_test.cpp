#include "app/render_state.h"

#include "tests/gl/gl_test_env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

GLint integerState(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

using RenderStateTest = FreshProgramTest;

TEST_F(RenderStateTest, SetsTheOneTimeState)
{
    initRenderState();

    GLfloat clear[4] = {-1, -1, -1, -1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_EQ(clear[0], 0.0f);
    EXPECT_EQ(clear[1], 0.0f);
    EXPECT_EQ(clear[2], 0.0f);
    EXPECT_EQ(clear[3], 1.0f);
    EXPECT_EQ(integerState(GL_SHADE_MODEL), GL_SMOOTH);
    EXPECT_EQ(integerState(GL_COLOR_MATERIAL_FACE), GL_FRONT);
    EXPECT_EQ(integerState(GL_COLOR_MATERIAL_PARAMETER), GL_AMBIENT_AND_DIFFUSE);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RenderStateTest, LeavesDepthAndCullingRulesAndLightingAtGlDefaults)
{
    initRenderState();

    EXPECT_EQ(integerState(GL_DEPTH_FUNC), GL_LESS);
    GLfloat clearDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 1.0f);
    EXPECT_EQ(integerState(GL_CULL_FACE_MODE), GL_BACK);
    EXPECT_EQ(integerState(GL_FRONT_FACE), GL_CCW);
    // Lighting waits for the first frame.
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT1));
}

TEST_F(RenderStateTest, TouchesNoMatrixNorViewport)
{
    GLint viewportBefore[4];
    glGetIntegerv(GL_VIEWPORT, viewportBefore);

    initRenderState();

    EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(viewport[i], viewportBefore[i]);
    }
    for (GLenum matrix : {GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX}) {
        GLfloat m[16];
        glGetFloatv(matrix, m);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(m[i], (i % 5 == 0) ? 1.0f : 0.0f) << "matrix " << matrix << " element " << i;
        }
    }
}

} // namespace
