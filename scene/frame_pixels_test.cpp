// Real frames, read back from the window, against an independent model of
// the scene: where the cubes are, which is in front, and how they are lit.

#include "app/render_state.h"
#include "scene/scene.h"
#include "scene/view.h"
#include "tests/gl/gl_test_env.h"
#include "tests/support/named_rows.h"
#include "tests/support/scene_model.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

struct FrameCase : named_rows::Named {
    int frame;         // counted from 1; frame n shows a turn of n - 1 degrees
    double lightZ;     // the first frame follows a size report: lights 5 deeper
    bool cubesOverlap; // the turn makes the two cubes' images overlap
    int width = 700;   // the window's size
    int height = 500;
};

std::string describe(int x, int y, Rgb c)
{
    std::ostringstream out;
    out << "pixel (" << x << ", " << y << ") is (" << c.r << ", " << c.g << ", " << c.b << ")";
    return out.str();
}

class FramePixelsTest : public FreshProgramTest, public ::testing::WithParamInterface<FrameCase> {
  protected:
    void SetUp() override
    {
        FreshProgramTest::SetUp();
        view_.width = GetParam().width;
        view_.height = GetParam().height;
        glutReshapeWindow(view_.width, view_.height);
        ASSERT_TRUE(pumpEventsUntil([this] {
            const XWindowGeometry g = windowGeometry(xWindow());
            return g.width == view_.width && g.height == view_.height;
        }));
        // Mesa's software path picks up a window's new size at the next
        // buffer swap; one swap now, so that the frames under test are drawn
        // at the size the window has.
        glutSwapBuffers();
        initRenderState();
        onReshape(view_.width, view_.height);
        for (int frame = 1; frame <= GetParam().frame; ++frame) {
            renderFrame();
        }
        view_.spinDegrees = std::fmod(GetParam().frame - 1, 360);
        snapshot_ = std::make_unique<Snapshot>(xWindow(), view_.width, view_.height);
    }

    // Checks every pixel against the model's surface there (robustHit); a
    // check that finds the pixel wrong says why. Returns how many were
    // wrong, and reports the first five.
    template <typename Check> int wrongPixels(Check check)
    {
        int wrong = 0;
        for (int y = 0; y < view_.height; ++y) {
            for (int x = 0; x < view_.width; ++x) {
                const std::string problem = check(x, y, robustHit(view_, x, y));
                if (!problem.empty() && ++wrong <= 5) {
                    ADD_FAILURE() << problem;
                }
            }
        }
        return wrong;
    }

    SceneView view_;
    std::unique_ptr<Snapshot> snapshot_;
};

TEST_P(FramePixelsTest, BlackWhereNoCubeAndWarmWhereOne)
{
    int covered = 0;
    const int wrong = wrongPixels([&](int x, int y, const Hit &hit) -> std::string {
        const Rgb c = snapshot_->colour(x, y);
        if (hit.cube == -1 && (c.r != 0 || c.g != 0 || c.b != 0)) {
            return describe(x, y, c) + ", expected black background";
        }
        if (hit.cube >= 0) {
            ++covered;
            // The cubes' colour has no blue and more red than green; the
            // pale gold highlights keep that order.
            if (!(c.r > 60 && c.r >= c.g && c.g >= c.b)) {
                return describe(x, y, c) + ", expected cube " + std::to_string(hit.cube) +
                       " face " + std::to_string(hit.face);
            }
        }
        return {};
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(covered, 2000);
}

TEST_P(FramePixelsTest, DepthIsTheNearestCubeSoTheFirstIsInFront)
{
    int overlapping = 0;
    const int wrong = wrongPixels([&](int x, int y, const Hit &hit) -> std::string {
        if (hit.cube < 0) {
            return {};
        }
        if (castRayAtCube(view_, 0, x + 0.5, y + 0.5).cube == 0 &&
            castRayAtCube(view_, 1, x + 0.5, y + 0.5).cube == 1) {
            ++overlapping;
            EXPECT_EQ(hit.cube, 0) << "the model itself puts the first cube in front";
        }
        const double expected = windowDepth(hit.eyeZ);
        const double actual = snapshot_->depth(x, y);
        if (std::fabs(actual - expected) <= 2e-5) {
            return {};
        }
        std::ostringstream problem;
        problem << "pixel (" << x << ", " << y << ") depth " << actual << ", expected " << expected
                << " of cube " << hit.cube;
        return problem.str();
    });
    EXPECT_EQ(wrong, 0);
    if (GetParam().cubesOverlap) {
        EXPECT_GT(overlapping, 100) << "the case is meant to show the cubes overlapping";
    }
}

TEST_P(FramePixelsTest, FaceCentresMatchTheLightingEquation)
{
    const auto centres = visibleFaceCentres(view_, GetParam().lightZ);
    for (const FaceCentre &centre : centres) {
        const Rgb actual = snapshot_->colour(centre.x, centre.y);
        EXPECT_TRUE(matchesEither(centre, {actual.r, actual.g, actual.b}, 3))
            << "cube " << centre.cube << " face " << centre.face << ": "
            << describe(centre.x, centre.y, actual) << ", expected (" << centre.candidates[0][0]
            << ", " << centre.candidates[0][1] << ", " << centre.candidates[0][2] << ") or ("
            << centre.candidates[1][0] << ", " << centre.candidates[1][1] << ", "
            << centre.candidates[1][2] << ")";
    }
    EXPECT_GE(centres.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FramePixelsTest,
    ::testing::Values(FrameCase{{"first_frame_unturned"}, 1, -5.0, false},
                      FrameCase{{"second_frame"}, 2, 0.0, false},
                      FrameCase{{"turned_45"}, 46, 0.0, true},
                      FrameCase{{"turned_120"}, 121, 0.0, true},
                      FrameCase{{"turned_225"}, 226, 0.0, true},
                      FrameCase{{"full_turn"}, 361, 0.0, false},
                      // Other window shapes: the picture keeps its proportions.
                      FrameCase{{"wide_window"}, 1, -5.0, false, 1000, 300},
                      FrameCase{{"tall_window"}, 46, 0.0, true, 300, 600}),
    named_rows::rowName<FrameCase>);

} // namespace
