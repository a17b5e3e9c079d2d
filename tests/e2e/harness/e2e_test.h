#pragma once

// The fixture of the end-to-end tests: a session of the real program, whose
// screen and window properties are kept when a case fails.

#include "tests/e2e/harness/case_deadline.h"
#include "tests/e2e/harness/program_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

class EndToEndTest : public ::testing::Test {
  protected:
    // Each case run by ctest has a limit of its own, a little shorter than
    // ctest's timeout, so that a case that hangs says where before ctest
    // kills it (case_deadline.h).
    EndToEndTest();

    // Starts the program, with the libraries given preloaded beside the
    // swap counter; fails the test if its window never appears.
    ProgramSession &start(Desktop desktop, const std::vector<std::string> &arguments = {},
                          const AlsoPreloaded &alsoPreloaded = {});
    void TearDown() override;

    // What the started session shows of its window, for a failure message.
    std::string where();

    // The behaviours that more than one case proves, on the session's
    // desktop, as its row of the table has them; `when` says at which step
    // in a failure.
    // One window titled Zerthavel, home: a tiling manager's tile, more than
    // asked for and within the screen; elsewhere 700 x 500 with the frame's
    // corner at (0, 0).
    void expectTitleSizeAndPlace();
    // The scene at some turn, drawn for the window's shape, not stretched.
    void expectSceneDrawn(const std::string &when);
    // Up: the window covers the screen, in the manager's full-screen state
    // where there is a manager, with the scene drawn for that shape.
    void expectUp(const std::string &when);
    // Down: the window comes home, and is still there after frames drawn
    // since.
    void expectDown(const std::string &when);
    // A user's resize to 400 x 300 (a tiling manager keeps its tile), then
    // Up and Down: full screen entered from another size comes home too.
    void expectResizeThenUpAndDown(const std::string &when);

    // Outlives the session: its end can hang too.
    std::unique_ptr<CaseDeadline> deadline_;
    std::unique_ptr<ProgramSession> session_;
};

// Cases that run once on each desktop that every run covers
// (Desktop::everyRun(), the table's every_run column).
class EachDesktopTest : public EndToEndTest, public ::testing::WithParamInterface<Desktop> {};

std::string desktopParamName(const ::testing::TestParamInfo<Desktop> &info);

// A case's name for a desktop and a named variant of it: DESKTOP_VARIANT,
// as the table of results reads it.
template <typename Variant>
std::string
desktopVariantParamName(const ::testing::TestParamInfo<std::tuple<Desktop, Variant>> &info)
{
    return desktopName(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}
