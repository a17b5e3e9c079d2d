#include "tests/support/run_command.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

std::string runAndRead(const std::vector<std::string> &command, int *status,
                       const std::vector<std::pair<std::string, std::string>> &environment)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *status = -1;
        return {};
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        *status = -1;
        return {};
    }
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        for (const auto &variable : environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        std::vector<char *> argv;
        std::vector<std::string> copy = command;
        for (std::string &word : copy) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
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
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0 && errno == EINTR) {
    }
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return output;
}
