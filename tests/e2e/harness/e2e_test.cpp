#include "tests/e2e/harness/e2e_test.h"

#include "tests/e2e/harness/picture_match.h"

#include <X11/keysym.h>

#include <fstream>

namespace {

// The running case's gtest name, SUITE.NAME.
std::string caseName()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// The case's name for its artifacts: the native program's cases by their
// gtest name, another program's with that program's name in front, so that
// the same case run both ways keeps both.
std::string artifactName()
{
    const std::string name = caseName();
    const std::string &program = programUnderTest().name;
    return program == "native" ? name : program + "." + name;
}

} // namespace

EndToEndTest::EndToEndTest()
    : deadline_(deadlineBeforeCtestTimeout(caseName(), artifactBase(artifactName())))
{
}

ProgramSession &EndToEndTest::start(Desktop desktop, const std::vector<std::string> &arguments,
                                    const AlsoPreloaded &alsoPreloaded)
{
    try {
        session_ = std::make_unique<ProgramSession>(desktop, arguments, std::vector<std::string>{},
                                                    alsoPreloaded);
    } catch (const std::exception &error) {
        // A desktop that does not start: its log is in the message, and
        // kept with the test's other artifacts.
        const std::string record = artifactBase(artifactName()) + ".txt";
        std::ofstream(record) << "desktop: " << desktopName(desktop) << "\n"
                              << error.what() << "\n";
        announceEvidence(record, "why the session did not start");
        throw;
    }
    EXPECT_NE(session_->window(), 0u)
        << "no window titled Zerthavel appeared; stderr: " << session_->program().standardError();
    return *session_;
}

void EndToEndTest::TearDown()
{
    if (session_ && HasFailure()) {
        session_->saveArtifacts(artifactName());
    }
    session_.reset();
}

std::string EndToEndTest::where()
{
    return session_ ? session_->client().describe(session_->window()) : std::string();
}

void EndToEndTest::expectTitleSizeAndPlace()
{
    ProgramSession &s = *session_;
    EXPECT_EQ(s.client().windowsTitled("Zerthavel").size(), 1u);
    if (s.desktop()->placement == Placement::tiled) {
        // The manager's tile: more than asked for, within the screen (the
        // session has waited for the manager to tile the window).
        EXPECT_TRUE(s.waitForGeometry(ProgramSession::largerThanAsked)) << where();
        const XWindowGeometry tile = s.geometry();
        EXPECT_GT(tile.width, 700) << where();
        EXPECT_GT(tile.height, 500) << where();
        EXPECT_GE(tile.x, 0);
        EXPECT_GE(tile.y, 0);
        EXPECT_LE(tile.x + tile.width, ProgramSession::screenWidth);
        EXPECT_LE(tile.y + tile.height, ProgramSession::screenHeight);
    } else {
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return s.atHome(g); })) << where();
    }
}

void EndToEndTest::expectSceneDrawn(const std::string &when)
{
    const PictureMatch match = session_->waitForScene();
    EXPECT_GT(match.agreement, 0.995)
        << when << ": best agreement " << match.agreement << " at turn " << match.spinDegrees;
    EXPECT_GT(match.covered, 100) << when;
}

void EndToEndTest::expectUp(const std::string &when)
{
    ProgramSession &s = *session_;
    s.press(XK_Up);
    // What follows waits on a window that covers the screen: without one,
    // each later check would only wait out its limit for the same fault.
    ASSERT_TRUE(s.waitForGeometry([&](XWindowGeometry g) {
        return ProgramSession::coversScreen(g);
    })) << when
        << ", Up: " << where();
    // Without a manager nothing keeps the state: the toolkit asks the
    // manager for it, and sizes the window itself.
    if (s.desktop().hasWindowManager()) {
        EXPECT_TRUE(s.pace().waitUntil([&] { return s.fullScreenState(); }))
            << when << ", Up: no _NET_WM_STATE_FULLSCREEN; " << where();
    }
    expectSceneDrawn(when + ", full screen");
}

void EndToEndTest::expectDown(const std::string &when)
{
    ProgramSession &s = *session_;
    s.press(XK_Down);
    // The same for a window that never came home: its description above
    // holds its state too.
    ASSERT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return s.atHome(g, true); }))
        << when << ", Down: " << where();
    EXPECT_TRUE(s.pace().waitUntil([&] { return !s.fullScreenState(); }))
        << when << ", Down: still _NET_WM_STATE_FULLSCREEN; " << where();
    // The manager may put the window home before the program's own move
    // and resize for Down are sent; frames drawn after that mean they
    // have gone out, so whatever comes next is not undone by them. It
    // may also pass through home on the way (a manager whose frames are
    // drawn by a client of their own can show the window home unframed
    // before it frames it anew), so the window must be home once more
    // after them: where it ends, not where it passed.
    EXPECT_TRUE(s.waitForFrames()) << when << ", Down: no frames after it";
    EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return s.atHome(g, true); }))
        << when << ", Down, after frames drawn since: " << where();
}

void EndToEndTest::expectResizeThenUpAndDown(const std::string &when)
{
    ProgramSession &s = *session_;
    s.resizeAsUser(400, 300);
    if (s.desktop()->placement != Placement::tiled) {
        EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) {
            return s.sized(g, 400, 300, true);
        })) << when
            << ", resize: " << where();
    }
    expectUp(when);
    expectDown(when);
}

std::string desktopParamName(const ::testing::TestParamInfo<Desktop> &info)
{
    return desktopName(info.param);
}
