#include "tests/e2e/e2e_test.h"

ProgramSession &EndToEndTest::start(Desktop desktop, const std::vector<std::string> &arguments)
{
    session_ = std::make_unique<ProgramSession>(desktop, arguments);
    EXPECT_NE(session_->window(), 0u)
        << "no window titled Zerthavel appeared; stderr: " << session_->program().standardError();
    return *session_;
}

void EndToEndTest::TearDown()
{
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
