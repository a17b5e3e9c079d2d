/*
 * Runs setupLighting in a fresh GL program and reads the state it leaves back through GL's query
 * calls, so no pixel is drawn. Each test calls setupLighting itself and then compares colours,
 * switches, material and positions with the values in scene_facts. The comparisons are exact,
 * since GL hands back the same single-precision constants; only the matrices are compared with a
 * tolerance.
 */
#include "scene/lighting.h"

#include "tests/gl/gl_matrix.h"
#include "tests/gl/gl_test_env.h"
#include "tests/support/scene_facts.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <utility>

namespace {

using Vec4 = std::array<GLfloat, 4>;
using scene_facts::goldAmbient;
using scene_facts::goldDiffuse;
using scene_facts::goldSpecular;

// For parameters of four values, such as the colours and the position. If GL rejects the query, v
// stays all zeros, which matches none of the values expected here.
Vec4 light(GLenum light, GLenum parameter)
{
    Vec4 v{};
    glGetLightfv(light, parameter, v.data());
    return v;
}

GLfloat lightScalar(GLenum light, GLenum parameter)
{
    // None of the expected values (0, 1 and 180) is -1, so a query that writes nothing fails the
    // test.
    GLfloat v = -1.0f;
    glGetLightfv(light, parameter, &v);
    return v;
}

using LightingTest = FreshProgramTest;

TEST_F(LightingTest, BothLightsShareTheGoldColours)
{
    setupLighting();

    for (GLenum l : {GL_LIGHT0, GL_LIGHT1}) {
        SCOPED_TRACE(l == GL_LIGHT0 ? "light 0" : "light 1");
        EXPECT_TRUE(glIsEnabled(l));
        EXPECT_EQ(light(l, GL_AMBIENT), goldAmbient);
        EXPECT_EQ(light(l, GL_DIFFUSE), goldDiffuse);
        EXPECT_EQ(light(l, GL_SPECULAR), goldSpecular);
        // No fall-off with distance and no cone.
        EXPECT_EQ(lightScalar(l, GL_CONSTANT_ATTENUATION), 1.0f);
        EXPECT_EQ(lightScalar(l, GL_LINEAR_ATTENUATION), 0.0f);
        EXPECT_EQ(lightScalar(l, GL_QUADRATIC_ATTENUATION), 0.0f);
        EXPECT_EQ(lightScalar(l, GL_SPOT_CUTOFF), 180.0f);
    }
    // The blue ambient is 0.07 and the red specular 0.626281, exactly as
    // single-precision constants, not the textbook gold's 0.0745 / 0.628281.
    EXPECT_EQ(light(GL_LIGHT0, GL_AMBIENT)[2], 0.07f);
    EXPECT_EQ(light(GL_LIGHT0, GL_SPECULAR)[0], 0.626281f);
}

TEST_F(LightingTest, LightModelAndSwitches)
{
    setupLighting();

    Vec4 modelAmbient{};
    glGetFloatv(GL_LIGHT_MODEL_AMBIENT, modelAmbient.data());
    EXPECT_EQ(modelAmbient, goldAmbient);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    // setupLighting doesn't set these; the checks pin GL's defaults, on which the lit result
    // depends.
    EXPECT_EQ(integerState(GL_LIGHT_MODEL_LOCAL_VIEWER), GL_FALSE);
    EXPECT_EQ(integerState(GL_LIGHT_MODEL_TWO_SIDE), GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    // GL numbers its lights consecutively, so the loop can step through the enumerants and the
    // message can subtract GL_LIGHT0.
    for (GLenum l = GL_LIGHT2; l <= GL_LIGHT7; ++l) {
        EXPECT_FALSE(glIsEnabled(l)) << "light " << (l - GL_LIGHT0);
    }
}

TEST_F(LightingTest, FrontMaterialIsWhiteSpecularWithShininessTwenty)
{
    setupLighting();

    Vec4 specular{};
    glGetMaterialfv(GL_FRONT, GL_SPECULAR, specular.data());
    EXPECT_EQ(specular, scene_facts::materialSpecular);
    GLfloat shininess = 0.0f;
    glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess);
    EXPECT_EQ(shininess, static_cast<GLfloat>(scene_facts::shininess));
    // Emission is never set, so GL's default of opaque black is expected; the zeroed w would
    // expose a failed query.
    Vec4 emission{};
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission.data());
    EXPECT_EQ(emission, (Vec4{0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST_F(LightingTest, PositionsAreTakenUnderTheModelViewInForce)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -5.0f);
    // GL places lights under the model-view matrix whatever mode is current.
    glMatrixMode(GL_PROJECTION);

    setupLighting();

    for (const auto &[l, place] : {std::pair{GL_LIGHT0, scene_facts::light0Place},
                                   std::pair{GL_LIGHT1, scene_facts::light1Place}}) {
        // GL returns the position in eye coordinates: with w = 1, (3, 3, 0) under the translation
        // reads back as (3, 3, -5).
        EXPECT_EQ(light(l, GL_POSITION), (Vec4{place[0], place[1], place[2] - 5.0f, place[3]}))
            << "light " << (l - GL_LIGHT0);
    }
    // It moves no matrix and changes no mode.
    EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_PROJECTION);
    EXPECT_TRUE(matricesNear(currentMatrix(GL_MODELVIEW_MATRIX), translationMatrix(0, 0, -5)));
    EXPECT_TRUE(matricesNear(currentMatrix(GL_PROJECTION_MATRIX), identityMatrix()));
}

} // namespace
