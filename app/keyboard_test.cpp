/*
 * Drives the special-key handler against a real window on a test X server and checks where the
 * window ends up. A test calls onSpecialKey directly, which only records a request and schedules a
 * timer, so nothing changes until the toolkit's events are pumped. Outcomes are then read from two
 * sides, the window's geometry and the toolkit's own full-screen flag. Tests that expect a change
 * pump until it shows; those where the window may already look right pump a fixed number of passes
 * first.
 */
#include "app/handlers.h"

#include "tests/gl/gl_test_env.h"
#include "tests/support/named_rows.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <key_bindings.h>

#include <vector>

// After GoogleTest: Xlib's macros would break it.
#include <X11/Xlib.h>

namespace {

// Lets the toolkit carry out whatever a handler asked of it.
void settle()
{
    int passes = 0;
    // The condition counts its own calls and first holds on the 41st, so this waits for a number
    // of checks, not for a state of the window.
    pumpEventsUntil([&passes] { return ++passes > 40; });
}

bool isFullScreen()
{
    return glutGet(GLUT_FULL_SCREEN) != 0;
}

class SpecialKeyTest : public FreshProgramTest {
  protected:
    bool coversTheScreen()
    {
        const XWindowGeometry g = windowGeometry(xWindow());
        return g.x == 0 && g.y == 0 && g.width == testServer().width() &&
               g.height == testServer().height();
    }

    bool atInitialGeometry()
    {
        const XWindowGeometry g = windowGeometry(xWindow());
        // The size is written out rather than taken from app/window.h, so changing the constants
        // there fails these tests until this line is changed too.
        return g.x == 0 && g.y == 0 && g.width == 700 && g.height == 500;
    }

    void enterFullScreen()
    {
        onSpecialKey(GLUT_KEY_UP, 0, 0);
        // A failed ASSERT_TRUE returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(pumpEventsUntil([this] { return coversTheScreen(); }))
            << "the window never covered the screen";
        EXPECT_TRUE(isFullScreen());
    }
};

TEST_F(SpecialKeyTest, WindowStartsAtItsInitialGeometry)
{
    EXPECT_TRUE(atInitialGeometry());
}

TEST_F(SpecialKeyTest, UpCoversTheWholeScreen)
{
    enterFullScreen();
}

TEST_F(SpecialKeyTest, SecondUpKeepsFullScreen)
{
    enterFullScreen();
    onSpecialKey(GLUT_KEY_UP, 0, 0);
    // The window covers the screen already, so waiting for that would succeed at once, before the
    // second request had run.
    settle();
    EXPECT_TRUE(coversTheScreen());
    EXPECT_TRUE(isFullScreen());
}

TEST_F(SpecialKeyTest, DownBringsTheWindowBackFromFullScreen)
{
    enterFullScreen();
    onSpecialKey(GLUT_KEY_DOWN, 0, 0);
    EXPECT_TRUE(pumpEventsUntil([this] { return atInitialGeometry(); }))
        << "window still at " << windowGeometry(xWindow()).width << "x"
        << windowGeometry(xWindow()).height;
    EXPECT_FALSE(isFullScreen());
}

TEST_F(SpecialKeyTest, DownRestoresTheInitialGeometryAfterAnyResize)
{
    glutPositionWindow(120, 80);
    glutReshapeWindow(300, 200);
    // The starting width is 700, so a width of 300 shows that the resize has taken effect before
    // Down is pressed.
    ASSERT_TRUE(pumpEventsUntil([this] { return windowGeometry(xWindow()).width == 300; }));
    onSpecialKey(GLUT_KEY_DOWN, 0, 0);
    EXPECT_TRUE(pumpEventsUntil([this] { return atInitialGeometry(); }));
}

TEST_F(SpecialKeyTest, DownFromFullScreenEnteredAtAnotherSize)
{
    // Full screen entered from a window the user has resized: Down still
    // goes back to the initial size, not to the one full screen left.
    XResizeWindow(testDisplay(), xWindow(), 300, 200);
    ASSERT_TRUE(pumpEventsUntil([this] { return windowGeometry(xWindow()).width == 300; }));
    enterFullScreen();
    onSpecialKey(GLUT_KEY_DOWN, 0, 0);
    EXPECT_TRUE(pumpEventsUntil([this] { return atInitialGeometry(); }))
        << "window at " << windowGeometry(xWindow()).width << "x"
        << windowGeometry(xWindow()).height << "+" << windowGeometry(xWindow()).x << "+"
        << windowGeometry(xWindow()).y;
    // Full screen puts back 300 x 200 when it is left; pumping on and checking again catches that
    // size arriving after the initial geometry was reached.
    settle();
    EXPECT_TRUE(atInitialGeometry());
    EXPECT_FALSE(isFullScreen());
}

// Keys faster than the toolkit carries them out: the last one wins.
TEST_F(SpecialKeyTest, UpRightAfterDownEndsFullScreen)
{
    enterFullScreen();
    onSpecialKey(GLUT_KEY_DOWN, 0, 0);
    // No events are pumped between the two keys, so Up replaces the pending request and the one
    // timer already scheduled carries out full screen.
    onSpecialKey(GLUT_KEY_UP, 0, 0);
    settle();
    EXPECT_TRUE(coversTheScreen());
    EXPECT_TRUE(isFullScreen());
}

TEST_F(SpecialKeyTest, DownRightAfterUpEndsAtTheInitialGeometry)
{
    onSpecialKey(GLUT_KEY_UP, 0, 0);
    onSpecialKey(GLUT_KEY_DOWN, 0, 0);
    // The window starts at the initial geometry, so the check below would pass before the timer
    // had run if this did not come first.
    settle();
    EXPECT_TRUE(pumpEventsUntil([this] { return atInitialGeometry(); }));
    EXPECT_FALSE(isFullScreen());
}

struct IgnoredKey : named_rows::Named {
    int code;
};

class IgnoredSpecialKeyTest : public SpecialKeyTest,
                              public ::testing::WithParamInterface<IgnoredKey> {};

TEST_P(IgnoredSpecialKeyTest, ChangesNothing)
{
    onSpecialKey(GetParam().code, 5, 5);
    settle();
    EXPECT_TRUE(atInitialGeometry());
    EXPECT_FALSE(isFullScreen());
}

TEST_P(IgnoredSpecialKeyTest, LeavesFullScreenAlone)
{
    enterFullScreen();
    onSpecialKey(GetParam().code, 5, 5);
    settle();
    EXPECT_TRUE(coversTheScreen());
    EXPECT_TRUE(isFullScreen());
}

// Special keys of every kind, arrows, function, editing and modifier keys
// and a code that GLUT has no name for; those the key table binds are left
// out, so each of the rest must change nothing.
std::vector<IgnoredKey> specialKeysWithoutABinding()
{
    const IgnoredKey specialKeys[] = {{{"F1"}, GLUT_KEY_F1},
                                      {{"F12"}, GLUT_KEY_F12},
                                      {{"Left"}, GLUT_KEY_LEFT},
                                      {{"Right"}, GLUT_KEY_RIGHT},
                                      {{"Up"}, GLUT_KEY_UP},
                                      {{"Down"}, GLUT_KEY_DOWN},
                                      {{"PageUp"}, GLUT_KEY_PAGE_UP},
                                      {{"PageDown"}, GLUT_KEY_PAGE_DOWN},
                                      {{"Home"}, GLUT_KEY_HOME},
                                      {{"End"}, GLUT_KEY_END},
                                      {{"Insert"}, GLUT_KEY_INSERT},
                                      {{"Delete"}, GLUT_KEY_DELETE},
                                      {{"ShiftLeft"}, GLUT_KEY_SHIFT_L},
                                      {{"Unknown"}, 0x7fff}};
    std::vector<IgnoredKey> keys;
    for (const IgnoredKey &key : specialKeys) {
        // Up and Down are listed above as well: the key table alone decides what is left out, so a
        // key bound there later drops out without an edit here.
        if (!isBound(KeyHandler::onSpecialKey, key.code)) {
            keys.push_back(key);
        }
    }
    return keys;
}

// GoogleTest calls the generator while registering tests, before a fixture is set up, so it must
// not need a window. Row names become part of the test names and have to be unique.
INSTANTIATE_TEST_SUITE_P(Keys, IgnoredSpecialKeyTest,
                         ::testing::ValuesIn(specialKeysWithoutABinding()),
                         named_rows::rowName<IgnoredKey>);

} // namespace
