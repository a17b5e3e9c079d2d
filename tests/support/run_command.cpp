#include "tests/support/run_command.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

std::string runAndRead(const std::vector<std::string> &command, int *status,
                       const Environment &environment)
{
    *status = -1;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    SpawnOptions options;
    options.argv = command;
    options.environment = environment;
    options.output = Stream::descriptor(fds[1]);
    pid_t pid = -1;
    try {
        pid = spawnProcess(options);
    } catch (const std::runtime_error &) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    close(fds[1]);
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    const int waited = reap(pid);
    *status = waited >= 0 && WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return output;
}
