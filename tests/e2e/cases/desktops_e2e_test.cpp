// The real program on the desktops people run: GNOME's mutter (X11, and
// Wayland with the program under Xwayland), KDE's KWin, XFCE's xfwm4,
// openbox, fluxbox, and the tiling managers i3 and sway: every desktop of
// tests/e2e/harness/desktops.tsv with a window manager. Each desktop is started and
// stopped by the test itself. Where a manager decides the window's size by
// design, or its Alt+F4 is out of reach, the table says so.

#include "tests/e2e/harness/desktop_launch.h"
#include "tests/e2e/harness/e2e_test.h"
#include "tests/support/pace.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <iostream>

namespace {

using namespace std::chrono_literals;

// What each behaviour came to, a line each in the case's output, which
// ctest keeps in its JUnit record (ctest --output-junit) and
// ci/results_table.py prints as the desktop table, its desktop read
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

    std::vector<std::string> pending_;
};

TEST_P(DesktopTest, WindowPictureFullScreenAndBackThenEsc)
{
    proves({"title, size, place", "picture", "Up", "Down", "second Up/Down", "Down+Up at once",
            "resize, Up, Down", "Esc, exit 0"});
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);

    check("title, size, place", [&] { expectTitleSizeAndPlace(); });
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
        EXPECT_TRUE(s.waitForFrames()) << "no frame after the keys";
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) {
            return ProgramSession::coversScreen(g);
        })) << where();
        // The window may cover the screen still, or again, before the
        // manager has put the state back that Down took away.
        EXPECT_TRUE(s.pace().waitUntil([&] { return s.fullScreenState(); }))
            << "no _NET_WM_STATE_FULLSCREEN; " << where();
        expectSceneDrawn("after Down and Up at once");
        EXPECT_TRUE(ProgramSession::coversScreen(s.geometry())) << where();
        expectDown("after Down and Up at once");
    });
    // Full screen entered from another size still comes back home.
    check("resize, Up, Down", [&] { expectResizeThenUpAndDown("after a resize"); });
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
        // The manager closes the window it holds focused; Alt+F4 typed
        // before it holds the program's closes nothing.
        ASSERT_TRUE(s.waitUntilActiveInWindowManager())
            << "never the manager's active window; " << where();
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
