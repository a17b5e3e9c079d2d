/*
 * Runs a program as a child process and keeps what it prints in two in-memory files, one for
 * stdout and one for stderr. The constructor opens both files, puts the command line and
 * environment together and spawns the child. The output can be read while the child runs or after
 * it ends, until the object is destroyed. waitForExit reaps the child and stores its result; the
 * other checks for its end, and the destructor, go through it.
 */
#include "tests/e2e/harness/program_process.h"

#include "tests/support/run_command.h"
#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file in memory only: nothing of it stays behind, however the test
// process ends. The program writes to it; the test reads it whole.
int memoryFile(const char *name)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error("cannot create a file for the program's output");
    }
    return fd;
}

std::string contents(int fd)
{
    std::string text;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread takes its own offset and leaves the descriptor's alone. A child writing through
        // the same open file shares that offset, so a plain seek and read would move where its
        // next output lands.
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            at += n;
        } else if (n == 0 || errno != EINTR) {
            // End of file, or an error other than an interrupted call, ends the read with what was
            // gathered so far.
            return text;
        }
    }
}

} // namespace

ProgramProcess::ProgramProcess(const std::string &display,
                               const std::vector<std::string> &arguments,
                               const std::vector<std::string> &launcher,
                               const ProgramUnderTest &program, const Environment &environment)
    : outputFd_(memoryFile("zerthavel-stdout")), errorFd_(memoryFile("zerthavel-stderr")),
      program_(program)
{
    SpawnOptions options;
    options.argv = launcher;
    // With launcher {"valgrind"}, command {"p"} and arguments {"-x"}, the child runs as: valgrind
    // p -x.
    options.argv.insert(options.argv.end(), program.command.begin(), program.command.end());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = program.environment;
    options.environment.emplace_back(
        "DISPLAY", display.empty() ? std::nullopt : std::optional<std::string>(display));
    options.environment.insert(options.environment.end(), renderingEnvironment().begin(),
                               renderingEnvironment().end());
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.output = Stream::descriptor(outputFd_);
    options.error = Stream::descriptor(errorFd_);
    pid_ = spawnProcess(options);
}

ProgramProcess::~ProgramProcess()
{
    // running() also reaps a child that has already ended, so a pid whose result is stored is not
    // signalled: the system may have given that number to another process.
    if (running()) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    if (!program_.afterExit.empty()) {
        int status = 0;
        runAndRead(program_.afterExit, &status, program_.environment);
    }
    close(outputFd_);
    close(errorFd_);
}

std::optional<ExitResult> ProgramProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // A stored result is returned at once, whatever the timeout, since a child can be reaped only
    // once. On a timeout result_ is still empty, which tells the caller that the child runs on.
    if (result_ || !waitForProcessEnd(pid_, timeout)) {
        return result_;
    }
    const int status = reap(pid_);
    if (status >= 0) {
        // A child that calls exit(3) gives {true, 3}; one killed by SIGKILL gives {false, 9}.
        result_ = WIFEXITED(status) ? ExitResult{true, WEXITSTATUS(status)}
                                    : ExitResult{false, WTERMSIG(status)};
    }
    return result_;
}

::testing::AssertionResult ProgramProcess::endsWithStatusZero(std::chrono::milliseconds timeout,
                                                              const std::string &after)
{
    const std::optional<ExitResult> result = waitForExit(timeout);
    if (!result) {
        return ::testing::AssertionFailure() << "still running after " << after;
    }
    if (!result->exited) {
        return ::testing::AssertionFailure()
               << "killed by signal " << result->code << " after " << after;
    }
    if (result->code != 0) {
        return ::testing::AssertionFailure()
               << "exit status " << result->code << " after " << after;
    }
    return ::testing::AssertionSuccess();
}

bool ProgramProcess::running()
{
    return !waitForExit(std::chrono::milliseconds(0));
}

std::string ProgramProcess::standardOutput() const
{
    return contents(outputFd_);
}
std::string ProgramProcess::standardError() const
{
    return contents(errorFd_);
}

std::string ProgramProcess::unexpectedError() const
{
    std::istringstream lines(standardError());
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        // A notice matches anywhere in a line and drops the whole line. With no notices listed,
        // every line is kept.
        const bool notice = std::any_of(
            program_.toolkitNotices.begin(), program_.toolkitNotices.end(),
            [&](const std::string &text) { return line.find(text) != std::string::npos; });
        if (!notice) {
            kept += line + "\n";
        }
    }
    return kept;
}
