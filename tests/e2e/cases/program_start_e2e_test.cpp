// The real program as it starts: its window, its arguments, its picture and
// its silence.

#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_colours.h"
#include "tests/e2e/harness/picture_match.h"
#include "tests/support/named_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;

using StartTest = EachDesktopTest;

TEST_P(StartTest, OpensOneWindowTitledZerthavelAt700x500)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    // At that size from the first look, where the desktop leaves the size
    // to the program; then where the desktop's row says it belongs.
    const XWindowGeometry g = s.geometry();
    if (GetParam()->placement != Placement::tiled) {
        EXPECT_EQ(g.width, 700);
        EXPECT_EQ(g.height, 500);
    }
    expectTitleSizeAndPlace();
}

TEST_P(StartTest, WindowIsDoubleBufferedRgbWithDepth)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    const PixelFormat format = s.client().pixelFormat(s.window());
    EXPECT_TRUE(format.rgba);
    EXPECT_TRUE(format.doubleBuffered);
    EXPECT_GE(format.depthBits, 16);
    // Nothing asked for beyond that.
    EXPECT_EQ(format.stencilBits, 0);
    EXPECT_EQ(format.accumRedBits, 0);
    EXPECT_FALSE(format.stereo);
}

// Once the first frames are there, the settled picture and its match.
PictureMatch settledPicture(ProgramSession &s, XImageRgb *image)
{
    waitUntil([&] {
        const XImageRgb captured = s.capture();
        return std::any_of(captured.rgb.begin(), captured.rgb.end(),
                           [](unsigned char c) { return c != 0; });
    });
    return s.waitForScene(15000, image);
}

TEST_P(StartTest, PictureIsTheLitCubesOnBlackAndMoves)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    XImageRgb first;
    const PictureMatch match = settledPicture(s, &first);
    EXPECT_GT(match.agreement, 0.995) << "best turn " << match.spinDegrees;
    EXPECT_GT(match.covered, 100);

    // Black where no cube can be; warm where one is: red over green over
    // blue, as the gold lights on the orange cubes give.
    int cubePixels = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = 0; x < first.width; ++x) {
            const unsigned char *p = first.at(x, y);
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) {
                continue;
            }
            ++cubePixels;
            ASSERT_TRUE(p[0] >= p[1] && p[1] >= p[2] && p[0] > 60)
                << "pixel (" << x << ", " << y << ") is (" << int(p[0]) << ", " << int(p[1]) << ", "
                << int(p[2]) << ")";
        }
    }
    EXPECT_GT(cubePixels, 5000);
    for (const auto &corner : {std::pair{0, 0}, std::pair{699, 0}, std::pair{0, 499},
                               std::pair{699, 499}, std::pair{100, 250}}) {
        const unsigned char *p = first.at(corner.first, corner.second);
        EXPECT_EQ(p[0] + p[1] + p[2], 0) << "at " << corner.first << ", " << corner.second;
    }

    // It spins: a later look differs.
    EXPECT_TRUE(waitUntil([&] { return s.capture().rgb != first.rgb; }))
        << "the picture did not change";
}

// The colours, face by face, as the lighting model has them, in frame after
// frame until their turns have filled every tenth of a quarter turn (the
// cubes look the same a quarter turn on). How much a light's place or the
// shininess moves a face's colour depends on the turn: at some turns a face
// shows the difference plainly, at others hardly, so one frame is not enough.
TEST_P(StartTest, ColoursAreTheLightingModelsThroughAQuarterTurn)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    ASSERT_GT(settledPicture(s, nullptr).agreement, 0.995);
    // The first frame follows the window's first size report, which moves
    // its lights: the frames compared come after it.
    ASSERT_TRUE(s.waitForFrames(2));

    constexpr int tenths = 9; // of 10 degrees each
    std::array<int, tenths> framesInTenth{};
    std::ostringstream turns;
    int compared = 0;
    int passedOver = 0;
    std::vector<std::string> problems;
    // Given up on after so many pictures, not after a time: a slow machine
    // takes longer over each. The turns seen vary with how frames and
    // captures fall, and fill the quarter in a few dozen at most.
    constexpr int maxPictures = 400;
    const auto lookAtOne = [&] {
        const XImageRgb captured = s.capture();
        const PictureMatch shape = matchScene(captured);
        // Its shape is the other cases' to judge; a picture that agrees in
        // shape at no turn, or whose outline is not one turn's to the pixel
        // (not one whole frame), has no turn to compare its colours at.
        if (shape.agreement <= 0.995 || shape.outlineMisses > 50) {
            ++passedOver;
            return false;
        }
        const ColourMatch colours = matchColours(captured, shape);
        ++compared;
        const int turn = static_cast<int>(colours.spinDegrees);
        turns << ' ' << turn;
        if (colours.faces < 2) {
            problems.push_back("turn " + std::to_string(turn) + ": only " +
                               std::to_string(colours.faces) + " face centres in sight");
        }
        for (const std::string &line : colours.wrong) {
            problems.push_back("turn " + std::to_string(turn) + ": " + line);
        }
        ++framesInTenth[static_cast<size_t>(turn / 10)];
        return !problems.empty() || std::all_of(framesInTenth.begin(), framesInTenth.end(),
                                                [](int frames) { return frames > 0; });
    };
    bool ended = false;
    for (int picture = 0; picture < maxPictures && !ended; ++picture) {
        ended = lookAtOne();
    }
    EXPECT_TRUE(ended) << "the frames' turns did not fill the quarter turn: " << compared
                       << " frames compared, at turns" << turns.str() << "; " << passedOver
                       << " pictures not one frame of the scene passed over";
    for (const std::string &problem : problems) {
        ADD_FAILURE() << problem;
    }
    EXPECT_TRUE(problems.empty()) << compared << " frames compared, at turns" << turns.str();
}

INSTANTIATE_TEST_SUITE_P(Desktops, StartTest, ::testing::ValuesIn(Desktop::everyRun()),
                         desktopParamName);

// Whatever is on the command line, the window is 700 x 500 at (0, 0).
struct Arguments : named_rows::Named {
    std::vector<std::string> words;
};

class ArgumentsTest : public EndToEndTest, public ::testing::WithParamInterface<Arguments> {};

TEST_P(ArgumentsTest, LeaveThePlaceAndSizeAlone)
{
    ProgramSession &s = start(Desktop::bareServer, GetParam().words);
    ASSERT_NE(s.window(), 0u);
    EXPECT_TRUE(s.waitForGeometry([](XWindowGeometry g) {
        return g.x == 0 && g.y == 0 && g.width == 700 && g.height == 500;
    })) << s.client().describe(s.window());
    EXPECT_TRUE(s.program().running());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ArgumentsTest,
    ::testing::Values(Arguments{{"geometry"}, {"-geometry", "300x200+40+60"}},
                      Arguments{{"geometry_size_only"}, {"-geometry", "1000x900"}},
                      Arguments{{"iconic"}, {"-iconic"}}, Arguments{{"sync"}, {"-sync"}},
                      Arguments{{"stray_words"}, {"hello", "--fullscreen", "42", "-x"}},
                      Arguments{{"geometry_among_words"}, {"a", "-geometry", "10x10+5+5", "b"}}),
    named_rows::rowName<Arguments>);

TEST_F(EndToEndTest, NormalRunPrintsNothing)
{
    ProgramSession &s = start(Desktop::bareServer);
    ASSERT_NE(s.window(), 0u);
    ASSERT_TRUE(s.waitForFrames(50));
    s.press(XK_Up);
    s.press(XK_Down);
    s.press(XK_Escape);
    ASSERT_TRUE(s.program().waitForExit(60s).has_value());
    EXPECT_EQ(s.program().standardOutput(), "");
    EXPECT_EQ(s.program().standardError(), "");
}

} // namespace
