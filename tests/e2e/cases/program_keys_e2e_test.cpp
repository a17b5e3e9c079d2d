// The real program typed at through XTEST, as a person at the keyboard.

#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_match.h"
#include "tests/support/named_rows.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <tuple>

namespace {

using namespace std::chrono_literals;

struct Modifiers {
    const char *name;
    std::vector<XKeySym> keys;
};

using named_rows::operator<<;

class EscapeTest : public EndToEndTest,
                   public ::testing::WithParamInterface<std::tuple<Desktop, Modifiers>> {};

TEST_P(EscapeTest, EndsTheProgramWithStatusZero)
{
    ProgramSession &s = start(std::get<0>(GetParam()));
    ASSERT_NE(s.window(), 0u);
    const std::vector<XKeySym> &held = std::get<1>(GetParam()).keys;
    s.press(XK_Escape, held);
    const auto holds = [&](XKeySym key) {
        return std::find(held.begin(), held.end(), key) != held.end();
    };
    if (holds(XK_Control_L) && holds(XK_Alt_L) && !programUnderTest().reportsEscWithControlAndAlt) {
        // Its toolkit reports no key for this Esc: the program must not end,
        // and a plain Esc then must.
        EXPECT_TRUE(s.waitForFreshFrames()) << "stopped drawing after Esc with Ctrl and Alt";
        EXPECT_TRUE(s.program().running()) << "ended on an Esc its toolkit does not report";
        s.press(XK_Escape);
    }
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
}

INSTANTIATE_TEST_SUITE_P(
    Held, EscapeTest,
    ::testing::Combine(
        ::testing::Values(Desktop::bareServer, Desktop::openbox),
        ::testing::Values(Modifiers{"alone", {}}, Modifiers{"shift", {XK_Shift_L}},
                          Modifiers{"control", {XK_Control_L}}, Modifiers{"alt", {XK_Alt_L}},
                          Modifiers{"all_three", {XK_Control_L, XK_Shift_L, XK_Alt_L}})),
    desktopVariantParamName<Modifiers>);

using KeysTest = EachDesktopTest;

TEST_P(KeysTest, KeysWithoutACommandDoNothing)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    const XWindowGeometry before = s.geometry();
    const XKeySym keys[] = {XK_a,    XK_Z,         XK_q,     XK_0,    XK_9,    XK_space, XK_Return,
                            XK_Tab,  XK_BackSpace, XK_F1,    XK_F2,   XK_F3,   XK_F4,    XK_F5,
                            XK_F6,   XK_F7,        XK_F8,    XK_F9,   XK_F10,  XK_F11,   XK_F12,
                            XK_Left, XK_Right,     XK_Prior, XK_Next, XK_Home, XK_End,   XK_Insert};
    for (XKeySym key : keys) {
        s.press(key);
    }
    s.press(XK_q, {XK_Shift_L});
    s.press(XK_c, {XK_Control_L});
    // Frames drawn after the keys: the program has handled them all.
    EXPECT_TRUE(s.waitForFreshFrames()) << "a key other than Esc stopped it drawing";
    EXPECT_TRUE(s.program().running()) << "a key other than Esc ended it";
    const XWindowGeometry after = s.geometry();
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_FALSE(s.fullScreenState());
}

bool coversScreen(ProgramSession &s, XWindowGeometry g)
{
    return g.x == 0 && g.y == 0 && g.width == s.screenWidth() && g.height == s.screenHeight();
}

TEST_P(KeysTest, UpGoesFullScreenKeepingProportionsAndDownComesBack)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);

    s.press(XK_Up);
    ASSERT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return coversScreen(s, g); }))
        << s.client().describe(s.window());
    if (GetParam() == Desktop::openbox) {
        EXPECT_TRUE(s.fullScreenState());
    }
    // The picture is drawn for the whole screen's shape, not stretched.
    const PictureMatch match = s.waitForScene();
    EXPECT_GT(match.agreement, 0.995) << "best agreement " << match.agreement;

    // Again: nothing changes.
    s.press(XK_Up);
    ASSERT_TRUE(s.waitForFreshFrames());
    EXPECT_TRUE(coversScreen(s, s.geometry()));
    if (GetParam() == Desktop::openbox) {
        EXPECT_TRUE(s.fullScreenState());
    }

    s.press(XK_Down);
    EXPECT_TRUE(s.waitForGeometry([&](XWindowGeometry g) {
        return g.width == 700 && g.height == 500 &&
               (GetParam() == Desktop::openbox || s.atAskedPlace(g));
    })) << s.client().describe(s.window());
    EXPECT_TRUE(waitUntil([&] { return !s.fullScreenState(); })) << s.client().describe(s.window());
    EXPECT_TRUE(s.program().running());
}

TEST_P(KeysTest, DownComesBackTo700x500FromFullScreenEnteredAtAnotherSize)
{
    ProgramSession &s = start(GetParam());
    ASSERT_NE(s.window(), 0u);
    if (GetParam() == Desktop::openbox) {
        s.client().resizeThroughWindowManager(s.window(), 400, 300);
    } else {
        s.client().resize(s.window(), 400, 300);
    }
    ASSERT_TRUE(
        s.waitForGeometry([](XWindowGeometry g) { return g.width == 400 && g.height == 300; }));

    s.press(XK_Up);
    ASSERT_TRUE(s.waitForGeometry([&](XWindowGeometry g) { return coversScreen(s, g); }))
        << s.client().describe(s.window());
    s.press(XK_Down);
    EXPECT_TRUE(s.waitForGeometry([](XWindowGeometry g) {
        return g.width == 700 && g.height == 500;
    })) << s.client().describe(s.window());
    // And it stays there: nothing puts the pre-full-screen size back later.
    ASSERT_TRUE(s.waitForFreshFrames());
    const XWindowGeometry g = s.geometry();
    EXPECT_EQ(g.width, 700);
    EXPECT_EQ(g.height, 500);
    EXPECT_FALSE(s.fullScreenState());
}

INSTANTIATE_TEST_SUITE_P(Desktops, KeysTest,
                         ::testing::Values(Desktop::bareServer, Desktop::openbox),
                         desktopParamName);

} // namespace
