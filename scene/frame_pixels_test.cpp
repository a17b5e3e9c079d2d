// Real frames, read back from the window, against an independent model of
// the scene: where the cubes are, which is in front, and how they are lit.

#include "app/render_state.h"
#include "scene/scene.h"
#include "scene/view.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/scene_model.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

struct FrameCase {
    const char *name;
    int frame;         // counted from 1; frame n shows a turn of n - 1 degrees
    double lightZ;     // the first frame follows a size report: lights 5 deeper
    bool cubesOverlap; // the turn makes the two cubes' images overlap
    int width = 700;   // the window's size
    int height = 500;
};

void PrintTo(const FrameCase &c, std::ostream *out)
{
    *out << c.name;
}

// A pixel whose centre and surroundings all see the same surface (or all
// see nothing), so that rasterisation rules at edges cannot matter.
Hit robustHit(const SceneView &view, int x, int y)
{
    const Hit centre = castRay(view, x + 0.5, y + 0.5);
    const double offsets[4][2] = {{-0.6, -0.6}, {0.6, -0.6}, {-0.6, 0.6}, {0.6, 0.6}};
    for (const auto &o : offsets) {
        const Hit h = castRay(view, x + 0.5 + o[0], y + 0.5 + o[1]);
        if (h.cube != centre.cube || h.face != centre.face) {
            return {-2, -2, 0.0};
        }
    }
    return centre;
}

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
            const WindowGeometry g = windowGeometry(xWindow());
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

    SceneView view_;
    std::unique_ptr<Snapshot> snapshot_;
};

TEST_P(FramePixelsTest, BlackWhereNoCubeAndWarmWhereOne)
{
    int wrong = 0;
    int covered = 0;
    for (int y = 0; y < view_.height; ++y) {
        for (int x = 0; x < view_.width; ++x) {
            const Hit hit = robustHit(view_, x, y);
            const Rgb c = snapshot_->colour(x, y);
            if (hit.cube == -1) {
                if (c.r != 0 || c.g != 0 || c.b != 0) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << describe(x, y, c) << ", expected black background";
                    }
                }
            } else if (hit.cube >= 0) {
                ++covered;
                // The cubes' colour has no blue and more red than green; the
                // pale gold highlights keep that order.
                if (!(c.r > 60 && c.r >= c.g && c.g >= c.b)) {
                    if (++wrong <= 5) {
                        ADD_FAILURE() << describe(x, y, c) << ", expected cube " << hit.cube
                                      << " face " << hit.face;
                    }
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(covered, 2000);
}

TEST_P(FramePixelsTest, DepthIsTheNearestCubeSoTheFirstIsInFront)
{
    int wrong = 0;
    int overlapping = 0;
    for (int y = 0; y < view_.height; ++y) {
        for (int x = 0; x < view_.width; ++x) {
            const Hit hit = robustHit(view_, x, y);
            if (hit.cube < 0) {
                continue;
            }
            const double expected = windowDepth(hit.eyeZ);
            const double actual = snapshot_->depth(x, y);
            if (std::fabs(actual - expected) > 2e-5 && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") depth " << actual
                              << ", expected " << expected << " of cube " << hit.cube;
            }
            if (castRayAtCube(view_, 0, x + 0.5, y + 0.5).cube == 0 &&
                castRayAtCube(view_, 1, x + 0.5, y + 0.5).cube == 1) {
                ++overlapping;
                EXPECT_EQ(hit.cube, 0) << "the model itself puts the first cube in front";
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    if (GetParam().cubesOverlap) {
        EXPECT_GT(overlapping, 100) << "the case is meant to show the cubes overlapping";
    }
}

TEST_P(FramePixelsTest, FaceCentresMatchTheLightingEquation)
{
    int checked = 0;
    for (int cube = 0; cube < 2; ++cube) {
        for (int face = 0; face < 6; ++face) {
            const Vec3 centre = toWindow(view_, faceCentre(view_, cube, face));
            const int x = static_cast<int>(std::floor(centre.x));
            const int y = static_cast<int>(std::floor(centre.y));
            if (x < 0 || y < 0 || x >= view_.width || y >= view_.height) {
                continue;
            }
            const Hit hit = robustHit(view_, x, y);
            if (hit.cube != cube || hit.face != face) {
                continue; // turned away, or hidden
            }
            // GL lights the corners and interpolates; a quad may be split
            // along either diagonal, and the centre lies on both.
            const auto corners = faceCorners(view_, cube, face);
            const Vec3 normal = faceNormal(view_, face);
            std::array<double, 3> lit[4];
            for (int i = 0; i < 4; ++i) {
                lit[i] = litVertexColour(corners[i], normal, GetParam().lightZ);
            }
            const Rgb actual = snapshot_->colour(x, y);
            bool matches = false;
            std::ostringstream expectations;
            for (int diagonal = 0; diagonal < 2; ++diagonal) {
                int channel[3];
                bool near = true;
                for (int c = 0; c < 3; ++c) {
                    channel[c] = static_cast<int>(
                        std::lround((lit[diagonal][c] + lit[diagonal + 2][c]) / 2.0 * 255.0));
                }
                near = std::abs(actual.r - channel[0]) <= 3 &&
                       std::abs(actual.g - channel[1]) <= 3 && std::abs(actual.b - channel[2]) <= 3;
                matches = matches || near;
                expectations << " (" << channel[0] << ", " << channel[1] << ", " << channel[2]
                             << ")";
            }
            EXPECT_TRUE(matches) << "cube " << cube << " face " << face << ": "
                                 << describe(x, y, actual) << ", expected one of"
                                 << expectations.str();
            ++checked;
        }
    }
    EXPECT_GE(checked, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FramePixelsTest,
    ::testing::Values(
        FrameCase{"first_frame_unturned", 1, -5.0, false}, FrameCase{"second_frame", 2, 0.0, false},
        FrameCase{"turned_45", 46, 0.0, true}, FrameCase{"turned_120", 121, 0.0, true},
        FrameCase{"turned_225", 226, 0.0, true}, FrameCase{"full_turn", 361, 0.0, false},
        // Other window shapes: the picture keeps its proportions.
        FrameCase{"wide_window", 1, -5.0, false, 1000, 300},
        FrameCase{"tall_window", 46, 0.0, true, 300, 600}),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

} // namespace
