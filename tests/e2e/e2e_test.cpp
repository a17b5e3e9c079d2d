/*
 * Carries one end-to-end case from start to finish: start opens the program's session on a
 * desktop, and TearDown files the outcome, saves artifacts if the case failed and closes the
 * session. The fixture owns the session through session_, so the reference start hands out is good
 * only until TearDown or another start.
 */
#include "tests/e2e/e2e_test.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

ProgramSession &EndToEndTest::start(Desktop desktop, const std::vector<std::string> &arguments)
{
    try {
        session_ = std::make_unique<ProgramSession>(desktop, arguments);
    } catch (const std::exception &error) {
        // A desktop that does not start: its log is in the message, and
        // kept with the test's other artifacts.
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ofstream(artifactBase(std::string(info->test_suite_name()) + "." + info->name()) +
                      ".txt")
            << "desktop: " << desktopName(desktop) << "\n"
            << error.what() << "\n";
        // The assignment never took place, so after a failed first start session_ is still null,
        // which is why TearDown tests it.
        throw;
    }
    EXPECT_NE(session_->window(), 0u)
        << "no window titled Zerthavel appeared; stderr: " << session_->program().standardError();
    return *session_;
}

void EndToEndTest::TearDown()
{
    // Comes first so the result is on file before the slower steps; a failure they add is not in
    // it.
    recordOutcome();
    if (session_ && HasFailure()) {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        session_->saveArtifacts(std::string(info->test_suite_name()) + "." + info->name());
    }
    session_.reset();
}

std::string desktopParamName(const ::testing::TestParamInfo<Desktop> &info)
{
    return desktopName(info.param);
}

void EndToEndTest::recordOutcome()
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string directory = artifactBase("case-results") + "/" + programUnderTest().name;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    // One file per case, its gtest name with '-' for '/'.
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // A slash left in would be taken as a subdirectory of the results directory.
    std::replace(name.begin(), name.end(), '/', '-');
    std::ofstream(directory + "/" + name) << (HasFailure()  ? "fail"
                                              : IsSkipped() ? "skipped"
                                                            : "pass")
                                          << "\n";
}
