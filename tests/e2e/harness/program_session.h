#pragma once

// One run of the real program as a user meets it: a private X server with a
// window manager or none, or a Wayland compositor with its Xwayland; the
// program started with its arguments once the desktop manages windows, and
// its window found. The place that e2e tests stand on.

#include "tests/e2e/harness/case_deadline.h"
#include "tests/e2e/harness/picture_match.h"
#include "tests/e2e/harness/program_process.h"
#include "tests/e2e/harness/program_under_test.h"
#include "tests/e2e/harness/swap_counter.h"
#include "tests/e2e/harness/window_manager.h"
#include "tests/e2e/harness/x_client.h"
#include "tests/support/pace.h"
#include "tests/support/waiting.h"
#include "tests/support/xvfb_server.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ProgramSession {
  public:
    // The program under test, with its arguments, behind the launcher if
    // any (a tracer, valgrind), on the desktop. Where its frames can be
    // counted from outside, the swap counter is preloaded into it, with the
    // other libraries given.
    explicit ProgramSession(Desktop desktop, const std::vector<std::string> &arguments = {},
                            const std::vector<std::string> &launcher = {},
                            const AlsoPreloaded &alsoPreloaded = {},
                            const ProgramUnderTest &program = programUnderTest());
    ~ProgramSession();

    // The test's own Xvfb; not there for compositors with their own X
    // server.
    XvfbServer &server() { return *server_; }
    [[nodiscard]] const std::string &display() const { return display_; }
    static constexpr int screenWidth = WindowManager::screenWidth;
    static constexpr int screenHeight = WindowManager::screenHeight;
    // Not there on a bare server.
    WindowManager *windowManager() { return windowManager_.get(); }
    XClient &client() { return *client_; }
    ProgramProcess &program() { return *program_; }
    [[nodiscard]] Desktop desktop() const { return desktop_; }
    // The program's window; 0 if none appeared.
    [[nodiscard]] XWindowId window() const { return window_; }

    XWindowGeometry geometry() { return client_->geometry(window_); }
    // Whether the window sits where the program asks for it, its frame's
    // corner at (0, 0): the window manager's frame, if any; for a Windows
    // program, Windows' own frame, which Windows places there whatever the
    // window manager adds around it.
    bool atAskedPlace(XWindowGeometry g);
    // Whether the window covers the whole screen, as full screen does.
    [[nodiscard]] static bool coversScreen(XWindowGeometry g);
    // Whether the window is larger than it asks to be both ways, as a
    // tiling manager's tile is.
    [[nodiscard]] static bool largerThanAsked(XWindowGeometry g);
    // Where the window belongs when not full screen, as the desktop's row
    // has it: 700 x 500 with the frame's corner at (0, 0), or, for a tiling
    // manager, the tile it was first given. Right after Down, also what the
    // row's downSize allows besides.
    bool atHome(XWindowGeometry g, bool afterDown = false);
    // Whether the window is width x height, or, where the row's downSize is
    // windowOrSeparateFrame and frameMayCount, its frame drawn apart is: such
    // a manager may give the size asked for to the frame it draws in a
    // client of its own, after Down and after a user's resize alike.
    bool sized(XWindowGeometry g, int width, int height, bool frameMayCount);
    // Resizes the window as a user of the desktop would: through the
    // manager, or, where it takes no such request, as the window's own
    // request (the row's resize column).
    void resizeAsUser(int width, int height);
    // The window manager's frame around the window; empty without one.
    std::vector<long> frameExtents() { return client_->frameExtents(window_); }
    bool fullScreenState();
    // Gives the window the focus until the manager holds it focused
    // (_NET_ACTIVE_WINDOW): the window its own keys act on. False if it
    // never does.
    bool waitUntilActiveInWindowManager();
    // Presses keys on the program's window.
    void press(XKeySym key, const std::vector<XKeySym> &modifiers = {});
    // How long the program took to start, from its launch until its window
    // was there: the pace of the case's later waits (pace.h).
    [[nodiscard]] const Pace &pace() const { return pace_; }
    // Waits until the window's geometry satisfies the condition; false once
    // the paced limit has passed.
    template <typename Condition> bool waitForGeometry(Condition condition);
    XImageRgb capture() { return client_->capture(window_); }
    // Captures until the picture agrees with the scene at some turn (frames
    // drawn right after a resize may still have the old size), or the time
    // (paced, at most the milliseconds given) runs out; returns the last
    // match, and the last capture into *last.
    PictureMatch waitForScene(int milliseconds = 60000, XImageRgb *last = nullptr);
    // Waits until the program has drawn this many more frames since the
    // call: once a few have come, its loop has been round since, so it has
    // handled what was sent to it before the call, and it is still drawing.
    // False if it ends or stops drawing. The frames are counted from
    // outside where they can be, so this holds whatever the picture shows;
    // otherwise (programUnderTest.h) each new picture is a new frame.
    bool waitForFrames(int frames = 5);
    // The frames counted so far; none where they cannot be counted.
    [[nodiscard]] const SwapCounter *swapCounter() const { return counter_.get(); }

    // Keeps what the run looked like: a PNG of the screen, and the window's
    // properties and the program's output, in the artifact directory.
    void saveArtifacts(const std::string &testName);

    // Closes the window as the window manager's close button would.
    void closeThroughWindowManager();

    // Ends the X server under the program.
    void stopServer();

  private:
    // Waits until the window has shown this many new pictures: the cubes
    // turn with every frame, so each is a newer frame. For a program whose
    // frames cannot be counted from outside.
    bool waitForFreshPictures(int pictures);

    Desktop desktop_;
    std::string programName_;
    // Where the drawing area sits in Windows' own frame: its left and top
    // widths; none for a program whose only frame is the window manager's.
    std::optional<std::pair<int, int>> ownFrame_;
    std::string display_;
    std::unique_ptr<XvfbServer> server_;
    std::unique_ptr<XClient> client_;
    std::unique_ptr<WindowManager> windowManager_;
    // Before the program, which writes to its file.
    std::unique_ptr<SwapCounter> counter_;
    std::unique_ptr<ProgramProcess> program_;
    XWindowId window_ = 0;
    Pace pace_;
    // Where the window was once the desktop had taken it in and, for a
    // tiling manager, tiled it: the tile.
    XWindowGeometry firstGeometry_{};
    // The program and its window, for a case that runs out of time.
    std::unique_ptr<RecordSection> section_;
};

// The artifact directory's path for a test's files, without the extension;
// the directory is made if missing.
std::string artifactBase(const std::string &testName);

template <typename Condition> bool ProgramSession::waitForGeometry(Condition condition)
{
    return pace_.waitUntil([&] { return condition(geometry()); });
}
