#include "tests/e2e/window_manager.h"

#include "tests/e2e/x_client.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char *const configWithoutKeyBindings = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
</openbox_config>
)";

std::string writeConfig()
{
    std::string path = std::string(P_tmpdir) + "/zerthavel-openbox-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error("cannot write the window manager's configuration");
    }
    const std::string text = configWithoutKeyBindings;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written) {
        throw std::runtime_error("cannot write the window manager's configuration");
    }
    return path;
}

} // namespace

WindowManager::WindowManager(const std::string &display) : configPath_(writeConfig())
{
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", "--config-file", configPath_.c_str(),
               static_cast<char *>(nullptr));
        _exit(127);
    }
    XClient client(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!client.windowManagerRunning()) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("openbox exited at start");
        }
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("openbox did not take over the display");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

WindowManager::~WindowManager()
{
    unlink(configPath_.c_str());
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}
