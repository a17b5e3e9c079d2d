// The real program typed at through XTEST, as a person at the keyboard.

#include "tests/e2e/harness/e2e_test.h"
#include "tests/support/named_rows.h"

#include <gtest/gtest.h>
#include <key_bindings.h>

#include <X11/keysym.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace std::chrono_literals;

// One row of modifier keys to hold while Esc is pressed; an empty list means Esc alone.
struct Modifiers : named_rows::Named {
    std::vector<XKeySym> keys;
};

// Each case is a pair of desktop and modifier row, so a failure names both the desktop and the
// keys held.
class EscapeTest : public EndToEndTest,
                   public ::testing::WithParamInterface<std::tuple<Desktop, Modifiers>> {};

// Esc must end the program whatever modifiers are held, with one exception that depends on the
// toolkit of the program under test. Both paths meet at the final check for status 0.
TEST_P(EscapeTest, EndsTheProgramWithStatusZero)
{
    ProgramSession &s = start(std::get<0>(GetParam()));
    ASSERT_NE(s.window(), 0u);
    const std::vector<XKeySym> &held = std::get<1>(GetParam()).keys;
    s.press(XK_Escape, held);
    const auto holds = [&](XKeySym key) {
        return std::find(held.begin(), held.end(), key) != held.end();
    };
    // Of the rows below only all_three holds both Control and Alt, so it alone can enter this
    // branch, and only for a program whose toolkit drops that Esc.
    if (holds(XK_Control_L) && holds(XK_Alt_L) && !programUnderTest().reportsEscWithControlAndAlt) {
        // Its toolkit reports no key for this Esc: the program must not end,
        // and a plain Esc then must.
        EXPECT_TRUE(s.waitForFrames()) << "stopped drawing after Esc with Ctrl and Alt";
        // Asked only after waiting for new frames, so that the program has had time to act on the
        // Esc; asked at once, it could pass before the key was handled.
        EXPECT_TRUE(s.program().running()) << "ended on an Esc its toolkit does not report";
        s.press(XK_Escape);
    }
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
}

// Combine crosses every desktop with the five modifier rows, so one more row adds a case per
// desktop.
INSTANTIATE_TEST_SUITE_P(
    Held, EscapeTest,
    ::testing::Combine(
        ::testing::ValuesIn(Desktop::everyRun()),
        ::testing::Values(Modifiers{{"alone"}, {}}, Modifiers{{"shift"}, {XK_Shift_L}},
                          Modifiers{{"control"}, {XK_Control_L}}, Modifiers{{"alt"}, {XK_Alt_L}},
                          Modifiers{{"all_three"}, {XK_Control_L, XK_Shift_L, XK_Alt_L}})),
    desktopVariantParamName<Modifiers>);

using KeysTest = EachDesktopTest;

// Sends all the keys first and looks once at the end, so a failure tells that some key had an
// effect but not which one.
TEST_P(KeysTest, KeysWithoutACommandDoNothing)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    // The baseline is whatever geometry the desktop gave the window, so the case holds under
    // tiling managers too.
    const XWindowGeometry before = s.geometry();
    // Keys of every kind; those the key table binds are left out.
    const XKeySym keys[] = {XK_a,    XK_Z,         XK_q,     XK_0,    XK_9,     XK_space, XK_Return,
                            XK_Tab,  XK_BackSpace, XK_F1,    XK_F2,   XK_F3,    XK_F4,    XK_F5,
                            XK_F6,   XK_F7,        XK_F8,    XK_F9,   XK_F10,   XK_F11,   XK_F12,
                            XK_Left, XK_Right,     XK_Up,    XK_Down, XK_Prior, XK_Next,  XK_Home,
                            XK_End,  XK_Insert,    XK_Escape};
    for (XKeySym key : keys) {
        // Asking the key table, instead of leaving bound keys out by hand, keeps the case valid
        // when a binding is added or removed.
        if (!isBoundKeysym(key)) {
            s.press(key);
        }
    }
    // These two combinations are sent without asking the table, so binding q or c there could make
    // this case fail.
    s.press(XK_q, {XK_Shift_L});
    s.press(XK_c, {XK_Control_L});
    // Frames drawn after the keys: the program has handled them all.
    EXPECT_TRUE(s.waitForFrames()) << "a key other than Esc stopped it drawing";
    EXPECT_TRUE(s.program().running()) << "a key other than Esc ended it";
    const XWindowGeometry after = s.geometry();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_FALSE(s.fullScreenState());
}

TEST_P(KeysTest, UpGoesFullScreenKeepingProportionsAndDownComesBack)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);

    expectUp("first Up");

    // Again: nothing changes.
    s.press(XK_Up);
    ASSERT_TRUE(s.waitForFrames());
    EXPECT_TRUE(ProgramSession::coversScreen(s.geometry())) << where();
    // The full-screen state is a matter between window and manager; with no manager only the
    // geometry can be checked.
    if (GetParam().hasWindowManager()) {
        EXPECT_TRUE(s.fullScreenState()) << where();
    }

    expectDown("Down");
    EXPECT_TRUE(s.program().running());
}

// The size before full screen is deliberately not 700 x 500 here, which tells a return to the
// fixed home size from a return to the previous size.
TEST_P(KeysTest, DownComesBackTo700x500FromFullScreenEnteredAtAnotherSize)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    expectResizeThenUpAndDown("after a resize");
    // And it stays there: nothing puts the pre-full-screen size back later.
    ASSERT_TRUE(s.waitForFrames());
    EXPECT_TRUE(s.atHome(s.geometry(), true)) << where();
    EXPECT_FALSE(s.fullScreenState());
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeysTest, ::testing::ValuesIn(Desktop::everyRun()),
                         desktopParamName);

} // namespace
