// The real program on its own X server, typed at through XTEST.

#include "tests/support/program_process.h"
#include "tests/support/x_client.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <memory>

namespace {

using namespace std::chrono_literals;

class RunningProgramTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The server is already up, as members are constructed before SetUp runs. The program must
        // start before the wait for its window.
        program_ = std::make_unique<ProgramProcess>(server_.display());
        window_ = client_.waitForWindow("Zerthavel");
        ASSERT_NE(window_, 0u) << "no window appeared; stderr: " << program_->standardError();
        // XTEST keys go to whichever window has the focus, so without this they might not reach
        // the program.
        client_.focus(window_);
    }

    // Declaration order matters: client_ is built from server_'s display, and destruction runs in
    // reverse, so program_ and client_ go before the server they use.
    XvfbServer server_;
    XClient client_{server_.display()};
    std::unique_ptr<ProgramProcess> program_;
    XWindowId window_ = 0;
};

struct Modifiers {
    const char *name;
    // Keys held down while Esc is pressed; empty means Esc alone.
    std::vector<XKeySym> keys;
};

void PrintTo(const Modifiers &m, std::ostream *out)
{
    *out << m.name;
}

class EscapeTest : public RunningProgramTest, public ::testing::WithParamInterface<Modifiers> {};

TEST_P(EscapeTest, EndsTheProgramWithStatusZero)
{
    client_.pressKey(XK_Escape, GetParam().keys);
    const auto result = program_->waitForExit(10s);
    ASSERT_TRUE(result.has_value()) << "still running after Esc";
    EXPECT_TRUE(result->exited);
    EXPECT_EQ(result->code, 0);
    EXPECT_EQ(program_->standardOutput(), "");
    // An X error during shutdown would show here and in the code above: Xlib's default handler
    // prints to standard error and exits with 1.
    EXPECT_EQ(program_->standardError(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Held, EscapeTest,
    ::testing::Values(Modifiers{"alone", {}}, Modifiers{"shift", {XK_Shift_L}},
                      Modifiers{"control", {XK_Control_L}}, Modifiers{"alt", {XK_Alt_L}},
                      Modifiers{"control_shift_alt", {XK_Control_L, XK_Shift_L, XK_Alt_L}}),
    [](const ::testing::TestParamInfo<Modifiers> &info) { return std::string(info.param.name); });

TEST_F(RunningProgramTest, OtherKeysLeaveItRunningAtItsSize)
{
    // Up and Down are left out because they do change the window.
    for (XKeySym key : {XK_q, XK_Q, XK_x, XK_0, XK_space, XK_Return, XK_Left, XK_Right, XK_F1,
                        XK_Home, XK_Prior}) {
        client_.pressKey(key);
    }
    client_.pressKey(XK_q, {XK_Shift_L});
    client_.pressKey(XK_c, {XK_Control_L});
    // Here running out of time is the success, so a passing run spends the whole second.
    EXPECT_FALSE(program_->waitForExit(1s).has_value()) << "a key other than Esc ended it";
    const XWindowGeometry g = client_.geometry(window_);
    EXPECT_EQ(g.width, 700);
    EXPECT_EQ(g.height, 500);
    // And Esc still works afterwards.
    client_.pressKey(XK_Escape);
    // Shows that the program was still handling keys, not merely alive.
    const auto result = program_->waitForExit(10s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, 0);
}

} // namespace
