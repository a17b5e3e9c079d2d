#include "tests/e2e/harness/program_session.h"

#include "tests/e2e/harness/png_writer.h"
#include "tests/support/scene_facts.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// test-artifacts/ of the build tree, wherever the tests are started from;
// ZERTHAVEL_TEST_ARTIFACTS names another folder.
std::string artifactDirectory()
{
    const char *configured = std::getenv("ZERTHAVEL_TEST_ARTIFACTS");
    return configured != nullptr && *configured != '\0' ? configured : ZERTHAVEL_TEST_ARTIFACTS_DIR;
}

// The left and top widths of the frame that the program's own system draws
// around its drawing area, as its frame-insets command prints them (left,
// top, right, bottom). Run as the program is, without a display: it only
// asks the system. Throws if the command fails.
std::pair<int, int> ownFrameInsets(const ProgramUnderTest &program)
{
    ProgramUnderTest asker = program;
    asker.command = program.frameInsetsCommand;
    asker.afterExit.clear(); // the program's own server is still in use
    ProgramProcess process("", {}, {}, asker);
    const ::testing::AssertionResult ended =
        process.endsWithStatusZero(std::chrono::seconds(120), "asking");
    int left = 0;
    int top = 0;
    std::istringstream(process.standardOutput()) >> left >> top;
    if (!ended || top <= 0) {
        throw std::runtime_error("could not learn the frame of the " + program.name +
                                 " program's system from " + program.frameInsetsCommand.back() +
                                 " (" + (ended ? "no frame printed" : ended.message()) +
                                 "): " + process.standardError());
    }
    return {left, top};
}

} // namespace

std::string artifactBase(const std::string &testName)
{
    const std::string directory = artifactDirectory();
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    std::string stem = testName;
    std::replace_if(
        stem.begin(), stem.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_'; }, '_');
    return directory + "/" + stem;
}

ProgramSession::ProgramSession(Desktop desktop, const std::vector<std::string> &arguments,
                               const std::vector<std::string> &launcher,
                               const AlsoPreloaded &alsoPreloaded, const ProgramUnderTest &program)
    : desktop_(desktop), programName_(program.name)
{
    if (!desktop->ownXServer) {
        server_ =
            std::make_unique<XvfbServer>(WindowManager::screenWidth, WindowManager::screenHeight);
        display_ = server_->display();
    }
    // The toolkit looks for a window manager once, at start: it must be
    // there, and managing windows, first.
    Environment environment;
    if (desktop.hasWindowManager()) {
        windowManager_ = std::make_unique<WindowManager>(desktop, display_);
        display_ = windowManager_->display();
        if (!windowManager_->xAuthority().empty()) {
            environment.emplace_back("XAUTHORITY", windowManager_->xAuthority());
        }
    }
    client_ = std::make_unique<XClient>(display_);
    std::vector<std::string> launchedBy = launcher;
    if (program.framesCountedFromOutside) {
        counter_ = std::make_unique<SwapCounter>();
        if (!counter_->ready()) {
            throw std::runtime_error("no file to count the program's frames in");
        }
        launchedBy = counter_->launcher(alsoPreloaded);
        launchedBy.insert(launchedBy.end(), launcher.begin(), launcher.end());
    } else if (!alsoPreloaded.libraries.empty()) {
        throw std::runtime_error("nothing can be preloaded into the " + program.name + " program");
    }
    const Pace::Clock::time_point launched = Pace::Clock::now();
    program_ =
        std::make_unique<ProgramProcess>(display_, arguments, launchedBy, program, environment);
    // Slow launchers (valgrind) need longer than the default.
    window_ = client_->waitForWindow("Zerthavel", std::chrono::seconds(120));
    if (window_ != 0) {
        // The same program, launcher and machine, under the load of now:
        // its later steps are paced by it.
        pace_ = Pace(launched);
    }
    // Read from copies, on a connection of its own: the case's thread may be
    // inside Xlib on client_'s when the record is made.
    section_ = std::make_unique<RecordSection>(
        "the program, " + program.name,
        [pid = program_->pid(), display = display_, window = window_] {
            const std::string process = describeProcess(pid);
            std::string text = process.empty() ? "it has ended\n" : process;
            text += "--- its window on " + display + " ---\n";
            if (window == 0) {
                return text + "none was found\n";
            }
            try {
                return text + XClient(display).describe(window);
            } catch (const std::exception &error) {
                return text + error.what() + "\n";
            }
        });
    if (window_ != 0 && windowManager_) {
        // Its place and size count once the manager has taken it in; where
        // it draws a frame, once the frame is there too (KWin maps the
        // window before it frames it).
        const bool taken = waitUntil(
            [&] {
                return client_->managed(window_) &&
                       (!desktop->drawsFrames || !client_->frameExtents(window_).empty());
            },
            120000);
        // Every later step would wait out its own limit on a window the
        // manager never took: stop here, with what the manager said.
        if (!taken) {
            throw std::runtime_error(desktopName(desktop) + " never took the program's window in" +
                                     (desktop->drawsFrames ? " and framed it" : "") + ":\n" +
                                     client_->describe(window_) + "--- program stderr ---\n" +
                                     program_->standardError() + "--- its log ---\n" +
                                     windowManager_->log());
        }
    }
    if (window_ != 0) {
        // A tiling manager lists the window and maps it before it gives it
        // its tile.
        // Still the desktop's start-up: not paced.
        if (desktop->placement == Placement::tiled) {
            waitUntil([&] { return largerThanAsked(geometry()); });
        }
        firstGeometry_ = geometry();
        client_->focus(window_);
    }
    if (window_ != 0 && !program.frameInsetsCommand.empty()) {
        ownFrame_ = ownFrameInsets(program);
        // Wine takes the focus in through its server, apart from the X
        // event, and a key typed before it has is lost. Frames drawn since
        // mean the program's loop has been round since then.
        waitForFrames();
    }
}

bool ProgramSession::atAskedPlace(XWindowGeometry g)
{
    if (ownFrame_) {
        return g.x == ownFrame_->first && g.y == ownFrame_->second;
    }
    const std::vector<long> frame = frameExtents();
    const long left = frame.empty() ? 0 : frame[0];
    const long top = frame.empty() ? 0 : frame[2];
    return g.x == left && g.y == top;
}

bool ProgramSession::coversScreen(XWindowGeometry g)
{
    return g.x == 0 && g.y == 0 && g.width == screenWidth && g.height == screenHeight;
}

bool ProgramSession::largerThanAsked(XWindowGeometry g)
{
    return g.width > scene_facts::windowWidth && g.height > scene_facts::windowHeight;
}

bool ProgramSession::atHome(XWindowGeometry g, bool afterDown)
{
    if (desktop_->placement == Placement::tiled) {
        const XWindowGeometry &tile = firstGeometry_;
        const bool inTile =
            g.x == tile.x && g.y == tile.y && g.width == tile.width && g.height == tile.height;
        return inTile ||
               (afterDown && desktop_->downSize == DownSize::tileOrWholeOutput && coversScreen(g));
    }
    if (!atAskedPlace(g)) {
        return false;
    }
    return sized(g, scene_facts::windowWidth, scene_facts::windowHeight, afterDown);
}

bool ProgramSession::sized(XWindowGeometry g, int width, int height, bool frameMayCount)
{
    if (g.width == width && g.height == height) {
        return true;
    }
    if (!frameMayCount || desktop_->downSize != DownSize::windowOrSeparateFrame) {
        return false;
    }
    const std::vector<long> frame = frameExtents();
    return !frame.empty() && client_->frameDrawnApart(window_) &&
           g.width + frame[0] + frame[1] == width && g.height + frame[2] + frame[3] == height;
}

void ProgramSession::resizeAsUser(int width, int height)
{
    if (desktop_->resize == Resize::pagerRequest) {
        client_->resizeThroughWindowManager(window_, width, height);
    } else {
        client_->resize(window_, width, height);
    }
}

ProgramSession::~ProgramSession()
{
    section_.reset();
    program_.reset();
    client_.reset();
    windowManager_.reset();
    server_.reset();
}

void ProgramSession::closeThroughWindowManager()
{
    if (windowManager_) {
        windowManager_->closeWindow(*client_, window_);
    } else {
        client_->closeThroughWindowManager(window_);
    }
}

bool ProgramSession::fullScreenState()
{
    const auto states = client_->netWmState(window_);
    return std::find(states.begin(), states.end(), "_NET_WM_STATE_FULLSCREEN") != states.end();
}

bool ProgramSession::waitUntilActiveInWindowManager()
{
    // A manager that has just taken the window in may still move the focus
    // where it likes, over the focus the window was given: give it again
    // each time round, as a user clicks a window that did not take it.
    return pace_.waitUntil([&] {
        if (client_->activeWindow() == window_) {
            return true;
        }
        client_->focus(window_);
        return false;
    });
}

void ProgramSession::press(XKeySym key, const std::vector<XKeySym> &modifiers)
{
    client_->focus(window_);
    client_->pressKey(key, modifiers);
}

bool ProgramSession::waitForFrames(int frames)
{
    if (counter_) {
        return counter_->waitForMoreFrames(*program_, static_cast<std::uint64_t>(frames), pace_);
    }
    return waitForFreshPictures(frames);
}

bool ProgramSession::waitForFreshPictures(int pictures)
{
    std::vector<unsigned char> shown = capture().rgb;
    for (int seen = 0; seen < pictures; ++seen) {
        const bool changed = pace_.waitUntil([&] {
            std::vector<unsigned char> now = capture().rgb;
            if (now == shown) {
                return false;
            }
            shown = std::move(now);
            return true;
        });
        if (!changed) {
            return false;
        }
    }
    return true;
}

PictureMatch ProgramSession::waitForScene(int milliseconds, XImageRgb *last)
{
    PictureMatch match;
    pace_.waitUntil(
        [&] {
            const XImageRgb captured = capture();
            match = matchScene(captured);
            if (last != nullptr) {
                *last = captured;
            }
            return match.agreement > 0.995;
        },
        std::chrono::milliseconds(milliseconds));
    return match;
}

void ProgramSession::saveArtifacts(const std::string &testName)
{
    const std::string base = artifactBase(testName);
    if (client_) {
        std::ofstream record(base + ".txt");
        record << "desktop: " << desktopName(desktop_) << " (" << desktop_->label << ": "
               << desktop_->note << ")\n"
               << "program: " << programName_ << "\n";
        if (window_ != 0) {
            record << client_->describe(window_);
        } else {
            record << "no program window was found\n";
        }
        record << "--- program stdout ---\n"
               << program_->standardOutput() << "--- program stderr ---\n"
               << program_->standardError();
        if (windowManager_) {
            record << "--- desktop log ---\n" << windowManager_->log();
        }
        announceEvidence(base + ".txt",
                         std::string("the window's properties, the program's output") +
                             (windowManager_ ? ", the desktop's log" : ""));
        // The whole screen, so that a window in the wrong place shows too;
        // Xwayland's root shows nothing, so there the window alone.
        XImageRgb screen = client_->captureScreen();
        if (screen.width <= 0 && window_ != 0) {
            screen = capture();
        }
        if (screen.width > 0 && writePng(base + ".png", screen.width, screen.height, screen.rgb)) {
            announceEvidence(base + ".png", "the screen as the case ended");
        }
    }
}

void ProgramSession::stopServer()
{
    client_.reset();
    if (server_) {
        windowManager_.reset();
        server_->stop();
    } else {
        // The compositor takes its Xwayland with it.
        windowManager_->stop();
    }
}
