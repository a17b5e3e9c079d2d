/*
 * Gives the GL tests a private X server, a toolkit connected to it and, for each test, a newly
 * opened program window. The environment starts the server, points DISPLAY at it and then opens a
 * second connection, used to query windows independently of the toolkit's own. The fixture opens
 * the window and pumps events until it is viewable; snapshots then copy its pixels for the tests
 * to examine. Server and connection are shared by the whole process and exist only between the
 * environment's SetUp and TearDown.
 */
#include "tests/support/gl_test_env.h"

#include "app/window.h"
#include "scene/scene.h"
#include "scene/view.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

std::unique_ptr<XvfbServer> server;
Display *display = nullptr;

// Starts the server and the toolkit once per process, and only when tests
// actually run: listing them needs no display.
class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        server = std::make_unique<XvfbServer>();
        // Both variables must be set before the calls below: XOpenDisplay(nullptr) and glutInit
        // take the display's name from DISPLAY.
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "cannot reach " << server->display();
        int argc = 1;
        char name[] = "zerthavel-tests";
        char *argv[] = {name, nullptr};
        glutInit(&argc, argv);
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

void ignoreDisplay() {}
void ignoreReshape(int, int) {}

} // namespace

// googletest takes ownership of the environment and deletes it. Registering must come before
// RUN_ALL_TESTS, which is what calls SetUp.
void registerGlEnvironment() { ::testing::AddGlobalTestEnvironment(new GlEnvironment); }

XvfbServer &testServer() { return *server; }
Display *testDisplay() { return display; }

WindowGeometry windowGeometry(XWindowId window)
{
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    WindowGeometry geometry;
    Window child = 0;
    // The position in the attributes is relative to the parent window, which may be a window
    // manager's frame. Translating the window's own (0, 0) to the root gives its place on the
    // screen.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &geometry.x,
                          &geometry.y, &child);
    geometry.width = attributes.width;
    geometry.height = attributes.height;
    return geometry;
}

bool pumpEventsUntil(const std::function<bool()> &done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Handles what is pending and returns, unlike glutMainLoop, so the condition is looked at
        // again after each round.
        glutMainLoopEvent();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Snapshot::Snapshot(int width, int height)
    : width_(width), height_(height), colour_(static_cast<size_t>(width) * height * 3),
      depth_(static_cast<size_t>(width) * height)
{
    glFinish();
    // The default alignment of 4 would pad the rows: at width 5 a row of 15 bytes would take 16,
    // and the read would run past the end of colour_.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // After the swap the picture is in the front buffer; depth is not
    // swapped and still holds the frame's.
    glReadBuffer(GL_FRONT);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, colour_.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth_.data());
}

Rgb Snapshot::colour(int x, int y) const
{
    // Row 0 is the bottom one, as glReadPixels delivers it. With a width of 4, pixel (1, 2) starts
    // at (2 * 4 + 1) * 3 = 27.
    const size_t i = (static_cast<size_t>(y) * width_ + x) * 3;
    return {colour_[i], colour_[i + 1], colour_[i + 2]};
}

float Snapshot::depth(int x, int y) const { return depth_[static_cast<size_t>(y) * width_ + x]; }

void FreshProgramTest::SetUp()
{
    rotationAngle = 0.0;
    aspectRatio = 0.0f;
    openWindow();
    glutWindow_ = glutGetWindow();
    // These replace the callbacks set earlier, so pumping events neither draws a frame nor touches
    // the viewport behind the test's back.
    glutDisplayFunc(ignoreDisplay);
    glutReshapeFunc(ignoreReshape);
    xWindow_ = glXGetCurrentDrawable();
    ASSERT_NE(xWindow_, 0u);
    ASSERT_TRUE(pumpEventsUntil([this] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xWindow_, &attributes);
        return attributes.map_state == IsViewable;
    })) << "the window was never mapped";
}

void FreshProgramTest::TearDown()
{
    if (glutWindow_ != 0) {
        glutDestroyWindow(glutWindow_);
        // freeglut only marks the window for destruction; a turn of the event loop is what really
        // closes it.
        glutMainLoopEvent();
    }
}
