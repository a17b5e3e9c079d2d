/*
 * Sets up a complete desktop for one test: a virtual X server, a client connection, a window
 * manager if asked for, and the program itself. The constructor starts them in order of dependence
 * and waits for the program's window, and the destructor takes them down in reverse. The other
 * methods act on window_ through client_, poll captures until the scene matches, or save what was
 * seen. After stopServer the client is gone, so methods that use it without a check must not be
 * called.
 */
#include "tests/e2e/program_session.h"

#include "tests/e2e/png_writer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr int screenWidth = 1024;
constexpr int screenHeight = 768;

std::string artifactDirectory()
{
    const char *configured = std::getenv("ZERTHAVEL_TEST_ARTIFACTS");
    return configured != nullptr && *configured != '\0' ? configured : "test-artifacts";
}

} // namespace

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition is tested before the clock, so it runs at least once even with a limit of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string desktopName(Desktop desktop)
{
    return desktop == Desktop::bareServer ? "bare_server" : "window_manager";
}

void PrintTo(Desktop desktop, std::ostream *out)
{
    *out << desktopName(desktop);
}

ProgramSession::ProgramSession(Desktop desktop, const std::vector<std::string> &arguments,
                               const std::vector<std::string> &launcher)
    : desktop_(desktop), server_(std::make_unique<XvfbServer>(screenWidth, screenHeight)),
      client_(std::make_unique<XClient>(server_->display()))
{
    // The toolkit looks for a window manager once, at start: it must be
    // there first.
    if (desktop == Desktop::windowManager) {
        windowManager_ = std::make_unique<WindowManager>(server_->display());
    }
    program_ = std::make_unique<ProgramProcess>(server_->display(), arguments, launcher);
    // Slow launchers (valgrind) need longer than the default.
    window_ = client_->waitForWindow("Zerthavel", std::chrono::seconds(120));
    // Zero means that no window appeared in time. The constructor does not throw then, so
    // saveArtifacts can still record the program's output.
    if (window_ != 0) {
        client_->focus(window_);
    }
}

ProgramSession::~ProgramSession()
{
    // The server goes last, because everything above it is connected to it.
    program_.reset();
    windowManager_.reset();
    client_.reset();
    server_.reset();
}

bool ProgramSession::fullScreenState()
{
    const auto states = client_->netWmState(window_);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
}

void ProgramSession::press(XKeySym key, const std::vector<XKeySym> &modifiers)
{
    // Focus is set again before each key, since it may have moved since the last one.
    client_->focus(window_);
    client_->pressKey(key, modifiers);
}

PictureMatch ProgramSession::waitForScene(int milliseconds, XImageRgb *last)
{
    PictureMatch match;
    // Each poll overwrites match and *last, so after a timeout the caller gets the latest
    // capture's result, not the best one seen.
    waitUntil(
        [&] {
            const XImageRgb captured = capture();
            match = matchScene(captured);
            if (last != nullptr) {
                *last = captured;
            }
            // At most about one counted sample in 200 may disagree.
            return match.agreement > 0.995;
        },
        milliseconds);
    return match;
}

void ProgramSession::saveArtifacts(const std::string &testName)
{
    const std::string directory = artifactDirectory();
    mkdir(directory.c_str(), 0755);
    std::string stem = testName;
    // A name such as "Suite/Case.1" becomes "Suite_Case_1", so a slash cannot point into another
    // folder.
    std::replace_if(
        stem.begin(), stem.end(), [](char c) { return !(std::isalnum(c) || c == '_'); }, '_');
    const std::string base = directory + "/" + stem;
    // client_ is empty after stopServer, and then nothing is written.
    if (client_) {
        std::ofstream record(base + ".txt");
        record << "desktop: " << desktopName(desktop_) << "\n";
        if (window_ != 0) {
            record << client_->describe(window_);
        } else {
            record << "no program window was found\n";
        }
        record << "--- program stdout ---\n"
               << program_->standardOutput() << "--- program stderr ---\n"
               << program_->standardError();
        // The whole screen, so that a window in the wrong place shows too.
        const XImageRgb screen = client_->captureScreen();
        if (screen.width > 0) {
            writePng(base + ".png", screen.width, screen.height, screen.rgb);
        }
    }
}

void ProgramSession::stopServer()
{
    // Connections are closed before the server stops. The program is left running, so a test can
    // watch how it reacts to losing its display.
    windowManager_.reset();
    client_.reset();
    server_->stop();
}
