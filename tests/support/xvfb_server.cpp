#include "tests/support/xvfb_server.h"

#include "tests/support/spawn.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads what Xvfb writes to -displayfd once it accepts clients: its
// number and a newline. Empty if it exited first (the number was taken).
std::string readDisplayNumber(int fd)
{
    std::string number;
    for (;;) {
        pollfd pfd{fd, POLLIN, 0};
        // Generous: a loaded 2-core machine can take a while to start X.
        const int ready = poll(&pfd, 1, 30000);
        if (ready <= 0) {
            throw std::runtime_error("Xvfb did not report a display within 30 s");
        }
        char c = 0;
        if (read(fd, &c, 1) <= 0) {
            return {};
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
    const int offset = static_cast<int>(getpid() % displayCount);
    for (int i = 0; i < displayCount; ++i) {
        if (tryDisplay(firstDisplay + (offset + i) % displayCount)) {
            return;
        }
    }
    throw std::runtime_error("Xvfb found no free display from :" + std::to_string(firstDisplay) +
                             " to :" + std::to_string(firstDisplay + displayCount - 1));
}

bool XvfbServer::tryDisplay(int number)
{
    Pipe pipe;
    const std::string screen = std::to_string(width_) + "x" + std::to_string(height_) + "x24";
    SpawnOptions options;
    options.argv = {"Xvfb",       ":" + std::to_string(number),
                    "-displayfd", std::to_string(pipe.writeEnd()),
                    "-screen",    "0",
                    screen,       "-nolisten",
                    "tcp",        "-noreset"};
    options.inheritedFd = pipe.writeEnd();
    // So that it leaves no lock file behind if the test process dies.
    options.parentDeathSignal = SIGTERM;
    pid_ = spawnProcess(options);
    pipe.closeWriteEnd();
    std::string reported;
    try {
        reported = readDisplayNumber(pipe.readEnd());
    } catch (...) {
        stop();
        throw;
    }
    if (reported.empty()) {
        const int status = reap(pid_);
        pid_ = -1;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
            throw std::runtime_error("Xvfb could not be run");
        }
        // Exited: another server holds the number.
        return false;
    }
    display_ = ":" + reported;
    return true;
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
    reap(pid_);
    pid_ = -1;
}
