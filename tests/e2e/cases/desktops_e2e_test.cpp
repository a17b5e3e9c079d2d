// The real program on the desktops people run: GNOME's mutter (X11, and
// Wayland with the program under Xwayland), KDE's KWin, XFCE's xfwm4,
// openbox, fluxbox, and the tiling managers i3 and sway: every desktop of
// tests/e2e/harness/desktops.tsv with a window manager. Each desktop is started and
// stopped by the test itself. Where a manager decides the window's size by
// design, or its Alt+F4 is out of reach, the table says so.

#include "tests/e2e/harness/desktop_launch.h"
#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_match.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <iostream>

namespace {

using namespace std::chrono_literals;

// What each behaviour came to, a line each in the case's output, which
// ctest keeps in its JUnit record (ctest --output-junit) and
// scripts/results-table.sh prints as the desktop table, its desktop read
// from the case's name.
void recordBehaviour(const std::string &behaviour, const std::string &outcome)
{
    std::cout << "[ BEHAVIOUR ] " << behaviour << ": " << outcome << std::endl;
}

int failedParts()
{
    const ::testing::TestResult *result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int failed = 0;
    for (int i = 0; i < result->total_part_count(); ++i) {
        failed += result->GetTestPartResult(i).failed() ? 1 : 0;
    }
    return failed;
}

class DesktopTest : public EndToEndTest, public ::testing::WithParamInterface<Desktop> {
  protected:
    void SetUp() override
    {
        const std::string missing = missingHere(GetParam());
        if (!missing.empty()) {
            GTEST_SKIP() << desktopName(GetParam()) << " cannot run here: " << missing;
        }
    }

    // The behaviours this case proves, in order; any the case does not
    // reach (its desktop did not start, an earlier step gave up) are
    // recorded as not reached.
    void proves(std::vector<std::string> behaviours) { pending_ = std::move(behaviours); }

    template <typename Checks> void check(const std::string &behaviour, Checks checks)
    {
        const int before = failedParts();
        checks();
        recordBehaviour(behaviour, failedParts() == before ? "pass" : "fail");
        pending_.erase(std::remove(pending_.begin(), pending_.end(), behaviour), pending_.end());
    }

    void TearDown() override
    {
        for (const std::string &behaviour : pending_) {
            recordBehaviour(behaviour, HasFailure() ? "not reached" : "pass");
        }
        EndToEndTest::TearDown();
    }

    std::string where()
    {
        return session_ ? session_->client().describe(session_->window()) : std::string();
    }

    bool coversScreen(XWindowGeometry g)
    {
        return g.x == 0 && g.y == 0 && g.width == session_->screenWidth() &&
               g.height == session_->screenHeight();
    }

    // Where the window belongs when not full screen: 700 x 500 with the
    // frame's corner at (0, 0), or the tile it was first given. After Down,
    // what is 700 x 500 is as the case's table row says.
    bool atHome(XWindowGeometry g, bool afterDown = false)
    {
        if (GetParam()->placement == Placement::tiled) {
            const bool inTile = g.x == tile_.x && g.y == tile_.y && g.width == tile_.width &&
                                g.height == tile_.height;
            return inTile || (afterDown && GetParam()->downSize == DownSize::tileOrWholeOutput &&
                              coversScreen(g));
        }
        if (!session_->atAskedPlace(g)) {
            return false;
        }
        const std::vector<long> frame = session_->frameExtents();
        if (g.width == 700 && g.height == 500) {
            return true;
        }
        return afterDown && GetParam()->downSize == DownSize::windowOrSeparateFrame &&
               !frame.empty() && session_->client().frameDrawnApart(session_->window()) &&
               g.width + frame[0] + frame[1] == 700 && g.height + frame[2] + frame[3] == 500;
    }

    void expectSceneDrawn(const std::string &when)
    {
        const PictureMatch match = session_->waitForScene();
        EXPECT_GT(match.agreement, 0.995)
            << when << ": best agreement " << match.agreement << " at turn " << match.spinDegrees;
        EXPECT_GT(match.covered, 100) << when;
    }

    void expectUp(const std::string &when)
    {
        ProgramSession &s = *session_;
        s.press(XK_Up);
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return coversScreen(g); }))
            << when << ", Up: " << where();
        EXPECT_TRUE(waitUntil([&] { return s.fullScreenState(); }))
            << when << ", Up: no _NET_WM_STATE_FULLSCREEN; " << where();
        // Drawn for the screen's shape, not stretched.
        expectSceneDrawn(when + ", full screen");
    }

    void expectDown(const std::string &when)
    {
        ProgramSession &s = *session_;
        s.press(XK_Down);
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return atHome(g, true); }))
            << when << ", Down: " << where();
        EXPECT_TRUE(waitUntil([&] { return !s.fullScreenState(); }))
            << when << ", Down: still _NET_WM_STATE_FULLSCREEN; " << where();
        // The manager may put the window home before the program's own move
        // and resize for Down are sent; frames drawn after that mean they
        // have gone out, so whatever comes next is not undone by them. It
        // may also pass through home on the way (mutter was seen to, unframed,
        // before it framed the window anew), so the window must be home
        // once more after them: where it ends, not where it passed.
        EXPECT_TRUE(s.waitForFreshFrames()) << when << ", Down: no frames after it";
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return atHome(g, true); }))
            << when << ", Down, after frames drawn since: " << where();
    }

    XWindowGeometry tile_;
    std::vector<std::string> pending_;
};

TEST_P(DesktopTest, WindowPictureFullScreenAndBackThenEsc)
{
    proves({"title, size, place", "picture", "Up", "Down", "second Up/Down", "Down+Up at once",
            "resize, Up, Down", "Esc, exit 0"});
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);

    check("title, size, place", [&] {
        EXPECT_EQ(s.client().windowsTitled("Zerthavel").size(), 1u);
        if (GetParam()->placement == Placement::tiled) {
            // The manager's tile: more than asked for, within the screen.
            tile_ = s.geometry();
            EXPECT_GT(tile_.width, 700) << where();
            EXPECT_GT(tile_.height, 500) << where();
            EXPECT_GE(tile_.x, 0);
            EXPECT_GE(tile_.y, 0);
            EXPECT_LE(tile_.x + tile_.width, s.screenWidth());
            EXPECT_LE(tile_.y + tile_.height, s.screenHeight());
        } else {
            EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return atHome(g); })) << where();
        }
    });
    check("picture", [&] { expectSceneDrawn("at the start"); });
    check("Up", [&] { expectUp("first cycle"); });
    check("Down", [&] { expectDown("first cycle"); });
    check("second Up/Down", [&] {
        expectUp("second cycle");
        expectDown("second cycle");
    });
    // Keys faster than the toolkit carries them out: the last one counts.
    check("Down+Up at once", [&] {
        expectUp("before Down and Up at once");
        s.press(XK_Down);
        s.press(XK_Up);
        // Frames drawn after both keys were delivered: they have been read.
        EXPECT_TRUE(s.waitForFreshFrames()) << "no frame after the keys";
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return coversScreen(g); }))
            << where();
        EXPECT_TRUE(s.fullScreenState()) << where();
        expectSceneDrawn("after Down and Up at once");
        EXPECT_TRUE(coversScreen(s.geometry())) << where();
        expectDown("after Down and Up at once");
    });
    // Full screen entered from another size still comes back home.
    check("resize, Up, Down", [&] {
        if (GetParam()->resize == Resize::pagerRequest) {
            s.client().resizeThroughWindowManager(s.window(), 400, 300);
        } else {
            s.client().resize(s.window(), 400, 300);
        }
        if (GetParam()->placement == Placement::frameAtOrigin) {
            EXPECT_TRUE(s.waitForGeometry([](XWindowGeometry g) {
                return g.width == 400 && g.height == 300;
            })) << "resize: "
                << where();
        }
        expectUp("after a resize");
        expectDown("after a resize");
    });
    check("Esc, exit 0", [&] {
        s.press(XK_Escape);
        EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
        EXPECT_EQ(s.program().unexpectedError(), "");
    });
}

TEST_P(DesktopTest, ClosingThroughTheWindowManagerEndsWithStatusZero)
{
    proves({"close via WM, exit 0"});
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    check("close via WM, exit 0", [&] {
        s.closeThroughWindowManager();
        EXPECT_TRUE(s.program().endsWithStatusZero(60s, "the window was closed"));
        EXPECT_EQ(s.program().unexpectedError(), "");
    });
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, ::testing::ValuesIn(Desktop::withWindowManager()),
                         desktopParamName);

// The manager's own close key, where the manager binds it and XTEST keys
// reach its bindings.
using AltF4Test = DesktopTest;

TEST_P(AltF4Test, EndsWithStatusZero)
{
    proves({"Alt+F4, exit 0"});
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    check("Alt+F4, exit 0", [&] {
        s.press(XK_F4, {XK_Alt_L});
        EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Alt+F4"));
    });
}

std::vector<Desktop> bindingAltF4()
{
    std::vector<Desktop> found;
    for (const Desktop &desktop : Desktop::withWindowManager()) {
        if (desktop->closesWithAltF4) {
            found.push_back(desktop);
        }
    }
    return found;
}

INSTANTIATE_TEST_SUITE_P(Desktops, AltF4Test, ::testing::ValuesIn(bindingAltF4()),
                         desktopParamName);

} // namespace
