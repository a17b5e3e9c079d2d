#include "tests/e2e/harness/window_manager.h"

#include "tests/e2e/harness/desktop_readiness.h"
#include "tests/e2e/harness/x_client.h"
#include "tests/support/run_command.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Give-up limits only: a healthy desktop is ready in well under a second,
// a loaded machine rebuilding font caches may take many, and under arm64
// emulation beside other runs openbox takes up to about 8. A start that
// takes longer has hung, and the record made then says where. The limit
// stays inside the test's own timeout.
constexpr auto startLimit = 150s;
constexpr auto stopLimit = 10s;
// How often a desktop is started when its start sticks in a fork.
constexpr int maxStarts = 3;

struct StuckFork : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The user that desktops which refuse root run as.
std::pair<uid_t, gid_t> unprivilegedUser()
{
    const passwd *user = getpwnam("nobody");
    if (user == nullptr) {
        throw std::runtime_error("refuses root and there is no user \"nobody\" to run it as");
    }
    return {user->pw_uid, user->pw_gid};
}

std::string describeWindowManager(const std::string &display)
{
    if (display.empty()) {
        return "no X server named yet\n";
    }
    try {
        XClient client(display);
        return client.describeWindowManager();
    } catch (const std::exception &error) {
        return std::string(error.what()) + "\n";
    }
}

} // namespace

WindowManager::WindowManager(Desktop desktop, std::string xDisplay)
    : desktop_(desktop), display_(std::move(xDisplay))
{
    if (!desktop.hasWindowManager()) {
        throw std::logic_error("a bare server has no window manager");
    }
    char folderTemplate[] = "/tmp/zerthavel-desktop-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        throw std::runtime_error("cannot make the desktop's folder");
    }
    folder_ = folderTemplate; // mode 0700, as XDG_RUNTIME_DIR must be
    section_ = std::make_unique<RecordSection>(desktop.name(), [this] { return record(); });
    try {
        // A start that stuck in a fork of the desktop's own, between fork and
        // exec, can never go on (see ProcessGroup::deadlockedFork): the cause
        // lies outside the desktop and the tests, so it is started again, and
        // the case's output and record say so. Any other failure fails.
        for (int attempt = 1;; ++attempt) {
            try {
                start();
                break;
            } catch (const StuckFork &stuck) {
                if (attempt == maxStarts) {
                    throw;
                }
                const std::string note = "a fork stuck for good, in " + std::string(stuck.what());
                std::cerr << desktop.name() << ": started again after start " << attempt << ": "
                          << note << "\n--- its processes then ---\n"
                          << processes_->describe() << std::flush;
                ::testing::Test::RecordProperty("desktop_started_again", note);
                const auto held = lockRecord();
                processes_->stop(stopLimit);
                processes_.reset();
            }
        }
    } catch (const std::exception &error) {
        // Enough to tell a hang from slowness and from a crash next time:
        // where each process waits, and what the manager got as far as.
        const std::string message = desktop.name() + ": " + error.what() + "\n" + record();
        stop();
        throw std::runtime_error(message);
    }
}

void WindowManager::start()
{
    recipe_ = launchRecipe(desktop_, folder_, screenWidth, screenHeight);
    SpawnOptions options;
    options.argv = recipe_.command;
    options.output = Stream::file(folder_ + "/log");
    options.error = options.output;
    Environment &env = options.environment;
    env = recipe_.environment;
    env.emplace_back("XDG_RUNTIME_DIR", folder_);
    if (desktop_->ownXServer) {
        env.emplace_back("DISPLAY", std::nullopt);
        env.emplace_back("XAUTHORITY", std::nullopt);
        env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
    } else {
        env.emplace_back("DISPLAY", display_);
    }
    if (recipe_.refusesRoot) {
        env.emplace_back("HOME", folder_);
    }
    if (recipe_.refusesRoot && getuid() == 0) {
        user_ = unprivilegedUser();
        env.emplace_back("USER", "nobody");
        env.emplace_back("LOGNAME", "nobody");
        std::error_code error;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(folder_)) {
            if (chown(entry.path().c_str(), user_->first, user_->second) != 0) {
                throw std::runtime_error("cannot hand the desktop's folder to its user");
            }
        }
        if (chown(folder_.c_str(), user_->first, user_->second) != 0) {
            throw std::runtime_error("cannot hand the desktop's folder to its user");
        }
    }
    options.user = user_;
    {
        const auto held = lockRecord();
        processes_ = std::make_unique<ProcessGroup>(options, folder_, folder_);
    }
    // A start stuck on a fork that can never finish ends the wait at once;
    // looked for once a second, since it reads all of /proc.
    auto lastLook = std::chrono::steady_clock::now();
    const Exited exited = [this, &lastLook] {
        if (processes_->leaderExited()) {
            return true;
        }
        if (std::chrono::steady_clock::now() - lastLook >= std::chrono::seconds(1)) {
            lastLook = std::chrono::steady_clock::now();
            if (auto stuck = processes_->deadlockedFork()) {
                throw StuckFork(*stuck);
            }
        }
        return false;
    };

    if (!recipe_.startedFile.empty()) {
        const std::string said =
            waitForStartedFile(folder_ + "/" + recipe_.startedFile, exited, startLimit);
        if (desktop_->ownXServer) {
            std::istringstream lines(said);
            const auto held = lockRecord();
            std::getline(lines, display_);
            std::getline(lines, xAuthority_);
            if (display_.empty()) {
                throw std::runtime_error("started no Xwayland");
            }
        }
    }
    if (desktop_->ownXServer && (user_ || !xAuthority_.empty())) {
        admitTestUser(display_, xAuthority_, user_, startLimit);
    }
    waitUntilManaging(display_, exited, startLimit);
}

WindowManager::~WindowManager()
{
    stop();
}

std::string WindowManager::log() const
{
    if (folder_.empty()) {
        return {};
    }
    std::ifstream in(folder_ + "/log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string WindowManager::record() const
{
    // Its X server last: a server that has stopped answering holds up
    // whoever asks it.
    return "--- its processes ---\n" +
           (processes_ ? processes_->describe() : std::string("none started\n")) +
           "--- its log ---\n" + log() + "--- what its X server " + display_ + " holds ---\n" +
           describeWindowManager(display_);
}

void WindowManager::closeWindow(XClient &client, XWindowId window)
{
    if (!recipe_.closeCommand) {
        client.closeThroughWindowManager(window);
        return;
    }
    int status = 0;
    runAndRead(recipe_.closeCommand(folder_), &status);
    if (status != 0) {
        throw std::runtime_error(desktop_.name() + " could not close the window");
    }
}

void WindowManager::stop()
{
    // Once it is being stopped there is nothing of it left to record.
    section_.reset();
    if (processes_) {
        processes_->stop(stopLimit);
        processes_.reset();
    }
    if (!folder_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
        folder_.clear();
    }
}
