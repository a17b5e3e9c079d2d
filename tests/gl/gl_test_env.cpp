#include "tests/gl/gl_test_env.h"

#include "app/late_frame_error.h"
#include "app/window.h"
#include "scene/scene.h"
#include "scene/view.h"
#include "tests/support/pace.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::unique_ptr<XvfbServer> server;
Display *display = nullptr;
// The running case's: how long its window took from creation until mapped.
Pace casePace;

// The windows the fixture has destroyed, and the error handler there was
// before ours.
std::mutex destroyedLock;
std::set<XID> destroyedWindows;
XErrorHandler previousErrorHandler = nullptr;

// A test's last frame may reach its window after the fixture has destroyed
// it (see waitForSwappedFrames), an error that Xlib's default handler turns
// into exit(1) long after the test passed. The program's own filter tells
// such a late frame (app/late_frame_error.h); for a window the fixture
// destroyed it is let go, and every other error goes to the handler there
// was.
int letLateFramesGo(Display *errorDisplay, XErrorEvent *error)
{
    if (isLateFrameError(*error)) {
        const std::lock_guard<std::mutex> hold(destroyedLock);
        if (destroyedWindows.count(error->resourceid) != 0) {
            return 0;
        }
    }
    return previousErrorHandler(errorDisplay, error);
}

// Starts the server and the toolkit once per process, and only when tests
// actually run: listing them needs no display.
class GlEnvironment : public ::testing::Environment {
  public:
    void SetUp() override
    {
        server = std::make_unique<XvfbServer>();
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "cannot reach " << server->display();
        int argc = 1;
        char name[] = "zerthavel-tests";
        char *argv[] = {name, nullptr};
        glutInit(&argc, argv);
        previousErrorHandler = XSetErrorHandler(letLateFramesGo);
    }

    void TearDown() override
    {
        // The toolkit and Xlib let go of the server before it stops, or the
        // process would die of a broken connection on the way out.
        glutExit();
        if (display != nullptr) {
            XCloseDisplay(display);
            display = nullptr;
        }
        server.reset();
    }
};

// Zink presents a swapped frame later, on a thread of its own, and glFinish
// on a context with nothing left to do does not wait for that thread. A
// clear of the back buffer's colour is work that the driver queues behind
// the present, so once glFinish returns the frame has been sent to the
// window; the program's Esc waits the same way.
void waitForSwappedFrames()
{
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
}

void ignoreDisplay() {}
void ignoreReshape(int /*width*/, int /*height*/) {}

} // namespace

void registerGlEnvironment()
{
    ::testing::AddGlobalTestEnvironment(new GlEnvironment);
}

XvfbServer &testServer()
{
    return *server;
}
Display *testDisplay()
{
    return display;
}

XWindowGeometry windowGeometry(XWindowId window)
{
    XSync(display, False);
    return readWindowGeometry(display, window);
}

bool pumpEventsUntil(const std::function<bool()> &done)
{
    // It only ends a wait for an event that never comes: paced by the case's
    // own window, at most a minute.
    constexpr std::chrono::seconds ceiling(60);
    const auto deadline = std::chrono::steady_clock::now() + casePace.limit(ceiling);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::cerr << "a wait gave up after " << casePace.explain(ceiling) << "\n";
            return false;
        }
        glutMainLoopEvent();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Snapshot::Snapshot(XWindowId window, int width, int height)
    : width_(width), height_(height), depth_(static_cast<size_t>(width) * height)
{
    // Depth is not swapped: it still holds the last frame's, and so says
    // which pixels that frame covers.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
    // The back buffer's colour only.
    waitForSwappedFrames();
    // The swap reaches the server through the toolkit's own connection, or,
    // where the driver presents from a thread and connection of its own (zink
    // through its Vulkan swapchain), some time after glFinish: the window may
    // still show the frame before. So the window is read until the pixels it
    // lights are those the last frame covers.
    const bool shown = pumpEventsUntil([&] {
        XSync(glXGetCurrentDisplay(), False);
        picture_ = readWindowImage(display, window);
        return picture_.width == width && picture_.height == height && litAsCovered();
    });
    if (picture_.width != width || picture_.height != height) {
        ADD_FAILURE() << "cannot read the window back at " << width << "x" << height << " (read "
                      << picture_.width << "x" << picture_.height << ")";
        picture_ = {width, height, std::vector<unsigned char>(depth_.size() * 3)};
    } else if (!shown) {
        ADD_FAILURE() << "the window never showed the last frame: the pixels it lights are not "
                         "those the frame's depth covers";
    }
}

bool Snapshot::litAsCovered() const
{
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const unsigned char *p = picture_.at(x, y);
            const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
            if (lit != (depth(x, y) < 1.0f)) {
                return false;
            }
        }
    }
    return true;
}

Rgb Snapshot::colour(int x, int y) const
{
    const unsigned char *p = picture_.at(x, y);
    return {p[0], p[1], p[2]};
}

float Snapshot::depth(int x, int y) const
{
    return depth_[static_cast<size_t>(y) * width_ + x];
}

void FreshProgramTest::SetUp()
{
    rotationAngle = 0.0;
    aspectRatio = 0.0f;
    casePace = Pace();
    const Pace::Clock::time_point opened = Pace::Clock::now();
    openWindow();
    glutWindow_ = glutGetWindow();
    glutDisplayFunc(ignoreDisplay);
    glutReshapeFunc(ignoreReshape);
    xWindow_ = glXGetCurrentDrawable();
    ASSERT_NE(xWindow_, 0u);
    ASSERT_TRUE(pumpEventsUntil([this] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xWindow_, &attributes);
        return attributes.map_state == IsViewable;
    })) << "the window was never mapped";
    // A new context and its window on this machine, under the load of now:
    // the case's later waits are paced by it.
    casePace = Pace(opened);
}

void FreshProgramTest::TearDown()
{
    casePace = Pace();
    if (glutWindow_ != 0) {
        // A frame still on its way to a destroyed window is an X error, and
        // Xlib's default handler ends the process with status 1: the driver
        // is given its last frame to send first, and should it still send
        // one later, the error is let go (letLateFramesGo).
        waitForSwappedFrames();
        {
            const std::lock_guard<std::mutex> hold(destroyedLock);
            destroyedWindows.insert(xWindow_);
        }
        glutDestroyWindow(glutWindow_);
        glutMainLoopEvent();
    }
}
