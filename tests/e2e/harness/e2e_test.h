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

    // Starts the program; fails the test if its window never appears.
    ProgramSession &start(Desktop desktop, const std::vector<std::string> &arguments = {});
    void TearDown() override;

    // Outlives the session: its end can hang too.
    std::unique_ptr<CaseDeadline> deadline_;
    std::unique_ptr<ProgramSession> session_;
};

// Cases that run once on a bare server and once under a window manager.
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
