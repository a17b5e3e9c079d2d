#include "tests/support/xvfb_server.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the display number that Xvfb writes once it accepts clients.
std::string readDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        // Generous: a loaded 2-core machine can take a while to start X.
        int ready = poll(&pfd, 1, 30000);
        if (ready <= 0) {
            throw std::runtime_error("Xvfb did not report a display within 30 s");
        }
        char c = 0;
        ssize_t n = read(fd, &c, 1);
        if (n <= 0) {
            throw std::runtime_error("Xvfb exited before reporting a display");
        }
        if (c == '\n') {
            return number;
        }
        number += c;
    }
}

} // namespace

XvfbServer::XvfbServer(int width, int height) : width_(width), height_(height)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        close(fds[0]);
        // The write end must survive exec; everything else stays closed.
        int writeFd = dup(fds[1]);
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        const std::string fdText = std::to_string(writeFd);
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    try {
        display_ = ":" + readDisplayNumber(fds[0]);
    } catch (...) {
        close(fds[0]);
        stop();
        throw;
    }
    close(fds[0]);
}

XvfbServer::~XvfbServer()
{
    stop();
}

void XvfbServer::stop()
{
    if (pid_ <= 0) {
        return;
    }
    kill(pid_, SIGTERM);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}
