/*
 * Starts a command with its stdout on a pipe, reads that pipe to end of file and only then reaps
 * the child, so a command that prints more than a pipe holds cannot leave both sides waiting.
 */
#include "tests/support/run_command.h"

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

std::string runAndRead(const std::vector<std::string> &command, int *status,
                       const Environment &environment)
{
    *status = -1;
    pid_t pid = -1;
    std::unique_ptr<Pipe> pipe;
    try {
        pipe = std::make_unique<Pipe>();
        SpawnOptions options;
        options.argv = command;
        options.environment = environment;
        options.output = Stream::descriptor(pipe->writeEnd());
        pid = spawnProcess(options);
    } catch (const std::runtime_error &) {
        return {};
    }
    // The parent's copy of the write end has to go first: read reports end of file only once no
    // process holds that end open.
    pipe->closeWriteEnd();
    std::string output;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(pipe->readEnd(), buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    const int waited = reap(pid);
    *status = waited >= 0 && WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return output;
}
