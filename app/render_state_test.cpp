#include "app/render_state.h"

#include "tests/gl/gl_matrix.h"
#include "tests/gl/gl_test_env.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>

namespace {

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
    // OpenGL starts a context in model-view mode. Zink (Mesa 22.3 and 25.0)
    // reads 0 right after context creation instead; the program never
    // relies on the mode it starts in (the view set-up selects each matrix
    // it sets), so all that matters here is that the mode stays as it was.
    const GLint modeBefore = integerState(GL_MATRIX_MODE);
    const std::string renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    if (renderer.rfind("zink", 0) == 0) {
        EXPECT_TRUE(modeBefore == GL_MODELVIEW || modeBefore == 0) << modeBefore;
    } else {
        EXPECT_EQ(modeBefore, GL_MODELVIEW) << "on " << renderer;
    }

    initRenderState();

    EXPECT_EQ(integerState(GL_MATRIX_MODE), modeBefore);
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
