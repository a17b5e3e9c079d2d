// The real program through resizes and losing its X server. Closing
// through the window manager is a case of every desktop (desktops_e2e_test.cpp).

#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_match.h"
#include "tests/support/named_rows.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <tuple>

namespace {

using namespace std::chrono_literals;

struct Size : named_rows::Named {
    int width;
    int height;
};

class ResizeTest : public EndToEndTest,
                   public ::testing::WithParamInterface<std::tuple<Desktop, Size>> {};

TEST_P(ResizeTest, KeepsRunningAndTheProportions)
{
    const Desktop desktop = std::get<0>(GetParam());
    const Size size = std::get<1>(GetParam());
    ProgramSession &s = start(desktop);
    ASSERT_NE(s.window(), 0u);

    s.resizeAsUser(size.width, size.height);
    // Without a manager the window takes the size asked for; a stacking
    // manager may hold it to a minimum size of its own; a tiling manager
    // keeps it in its tile.
    XWindowGeometry granted;
    ASSERT_TRUE(s.waitForGeometry([&](XWindowGeometry g) {
        granted = g;
        switch (desktop->placement) {
        case Placement::none:
            return g.width == size.width && g.height == size.height;
        case Placement::frameAtOrigin:
            return g.width != 700 || g.height != 500;
        case Placement::tiled:
            return s.atHome(g);
        }
        return false;
    })) << where();

    // The Esc below, answered with status 0, proves it went on after the
    // resize: the program handles its events in order.
    EXPECT_TRUE(s.program().running());
    if (granted.width >= 64 && granted.height >= 64) {
        const PictureMatch match = s.waitForScene();
        EXPECT_GT(match.agreement, 0.995) << "at " << granted.width << "x" << granted.height
                                          << " best agreement " << match.agreement;
    }
    // Still answering keys.
    s.press(XK_Escape);
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTest,
    ::testing::Combine(::testing::ValuesIn(Desktop::everyRun()),
                       ::testing::Values(Size{{"one_pixel"}, 1, 1}, Size{{"tall_narrow"}, 60, 700},
                                         Size{{"tall"}, 300, 700}, Size{{"wide"}, 1000, 300},
                                         Size{{"larger"}, 900, 700})),
    desktopVariantParamName<Size>);

using ServerLossTest = EachDesktopTest;

TEST_P(ServerLossTest, EndsByItselfWhenTheServerGoes)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    s.stopServer();
    const auto result = s.program().waitForExit(60s);
    ASSERT_TRUE(result.has_value()) << "hangs after losing its X server";
    // Passes for a non-zero code and also for an end that was not a normal exit; only a normal
    // exit with 0 is refused.
    EXPECT_FALSE(result->exited && result->code == 0) << "reported success";
}

INSTANTIATE_TEST_SUITE_P(Desktops, ServerLossTest, ::testing::ValuesIn(Desktop::everyRun()),
                         desktopParamName);

// A GL driver may put the last frame into the window after the toolkit has
// destroyed it at exit: zink on lavapipe (Mesa 25) presents from its
// swapchain's own thread, which nothing in GL waits for. The preloaded
// library does so at every destroy; Esc must still end with status 0.
using LateFrameTest = EachDesktopTest;

TEST_P(LateFrameTest, EscEndsWithStatusZeroThoughAFrameComesAfterTheWindowIsGone)
{
    ProgramSession &s = start(GetParam(), {}, AlsoPreloaded{{ZERTHAVEL_LATE_FRAME}, {}});
    ASSERT_NE(s.window(), 0u);
    ASSERT_TRUE(s.waitForFrames()) << "drew no frames";
    s.press(XK_Escape);
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
}

INSTANTIATE_TEST_SUITE_P(Desktops, LateFrameTest, ::testing::ValuesIn(Desktop::everyRun()),
                         desktopParamName);

struct Unreachable : named_rows::Named {
    std::string display; // empty: DISPLAY not set at all
};

// Needs no desktop, so it sits on gtest's own fixture instead of EndToEndTest, and no session is
// started or case result recorded for it.
class NoDisplayTest : public ::testing::TestWithParam<Unreachable> {};

TEST_P(NoDisplayTest, TheToolkitSaysSoAndTheStatusIsNonZero)
{
    ProgramProcess program(GetParam().display);
    const auto result = program.waitForExit(60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->exited);
    EXPECT_NE(result->code, 0);
    // Searched for as a substring, so other text on standard error does not matter.
    EXPECT_NE(program.standardError().find("failed to open display"), std::string::npos)
        << program.standardError();
}

INSTANTIATE_TEST_SUITE_P(Displays, NoDisplayTest,
                         ::testing::Values(Unreachable{{"unset"}, ""},
                                           Unreachable{{"no_such_server"}, ":31999"}),
                         named_rows::rowName<Unreachable>);

} // namespace
