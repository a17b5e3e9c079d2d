#pragma once

// What the GL tests run on: a private Xvfb, the toolkit initialised on it,
// and a fresh program window (with its own, fresh OpenGL context) per test.

#include "tests/support/x_window.h"
#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// Installs the environment below; the tests' main calls it once.
void registerGlEnvironment();

// The server and an Xlib connection of the tests' own, for reading the
// window back as the X server sees it. Valid while tests run.
XvfbServer &testServer();
_XDisplay *testDisplay();

// Where the window is, once the server has handled all requests so far.
XWindowGeometry windowGeometry(XWindowId window);

// Runs the toolkit's event loop one pass at a time until done() holds or
// the limit passes (paced by the running FreshProgramTest's window, pace.h;
// at most a minute); returns done().
bool pumpEventsUntil(const std::function<bool()> &done);

struct Rgb {
    int r, g, b;
};

// What a window shows, as the X server holds it, and the depth buffer of the
// current context. Rows count from the bottom, as in GL.
class Snapshot {
  public:
    Snapshot(XWindowId window, int width, int height);
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] Rgb colour(int x, int y) const;
    [[nodiscard]] float depth(int x, int y) const;

  private:
    // Whether the picture lights exactly the pixels the depth says are covered.
    [[nodiscard]] bool litAsCovered() const;

    int width_;
    int height_;
    XImageRgb picture_;
    std::vector<float> depth_;
};

// A program as it is at start: the angle and aspect ratio at 0 and a newly
// created window, requested as main requests it, with its context current.
// Nothing of the program's own is registered with the toolkit; the window
// gets handlers that do nothing, so that pumping events changes no GL state.
class FreshProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] XWindowId xWindow() const { return xWindow_; }

  private:
    XWindowId xWindow_ = 0;
    int glutWindow_ = 0;
};
