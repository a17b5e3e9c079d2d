#include "tests/e2e/harness/window_manager.h"

#include "tests/e2e/harness/desktop_readiness.h"
#include "tests/e2e/harness/x_client.h"
#include "tests/support/run_command.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Give-up limits only: a healthy desktop is ready in well under a second,
// a loaded machine rebuilding font caches may take many, and one emulating
// another architecture (arm64 under qemu, with other runs beside it) was
// seen to take over 90 s. The limit stays inside the test's own timeout.
constexpr auto startLimit = 150s;
constexpr auto stopLimit = 10s;

// The user that desktops which refuse root run as.
std::pair<uid_t, gid_t> unprivilegedUser()
{
    const passwd *user = getpwnam("nobody");
    if (user == nullptr) {
        throw std::runtime_error("refuses root and there is no user \"nobody\" to run it as");
    }
    return {user->pw_uid, user->pw_gid};
}

} // namespace

WindowManager::WindowManager(Desktop desktop, const std::string &xDisplay)
    : desktop_(desktop), display_(xDisplay)
{
    if (!desktop.hasWindowManager()) {
        throw std::logic_error("a bare server has no window manager");
    }
    char folderTemplate[] = "/tmp/zerthavel-desktop-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        throw std::runtime_error("cannot make the desktop's folder");
    }
    folder_ = folderTemplate; // mode 0700, as XDG_RUNTIME_DIR must be
    try {
        start();
    } catch (const std::exception &error) {
        const std::string message =
            desktop.name() + ": " + error.what() + "\n--- its log ---\n" + log();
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
    processes_ = std::make_unique<ProcessGroup>(options, folder_, folder_);
    const Exited exited = [this] { return processes_->leaderExited(); };

    if (!recipe_.startedFile.empty()) {
        const std::string said =
            waitForStartedFile(folder_ + "/" + recipe_.startedFile, exited, startLimit);
        if (desktop_->ownXServer) {
            std::istringstream lines(said);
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
