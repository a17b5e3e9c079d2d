#pragma once

// The fixture of the end-to-end tests: a session of the real program, whose
// screen and window properties are kept when a case fails.

#include "tests/e2e/harness/program_session.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

class EndToEndTest : public ::testing::Test {
  protected:
    // Starts the program; fails the test if its window never appears.
    ProgramSession &start(Desktop desktop, const std::vector<std::string> &arguments = {});
    void TearDown() override;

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
