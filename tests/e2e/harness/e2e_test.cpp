#include "tests/e2e/harness/e2e_test.h"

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

ProgramSession &EndToEndTest::start(Desktop desktop, const std::vector<std::string> &arguments)
{
    try {
        session_ = std::make_unique<ProgramSession>(desktop, arguments);
    } catch (const std::exception &error) {
        // A desktop that does not start: its log is in the message, and
        // kept with the test's other artifacts.
        std::ofstream(artifactBase(artifactName()) + ".txt")
            << "desktop: " << desktopName(desktop) << "\n"
            << error.what() << "\n";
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

std::string desktopParamName(const ::testing::TestParamInfo<Desktop> &info)
{
    return desktopName(info.param);
}
