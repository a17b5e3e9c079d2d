/*
 * Runs the program under test as a child process and keeps its output and exit result. The
 * constructor sends both output streams to temporary files, which can be read while the child runs
 * as well as after it ends. waitForExit reaps the child and stores the outcome in result_, and
 * running() and the destructor rely on that stored outcome. The destructor kills a child that is
 * still alive and removes the files.
 */
#include "tests/e2e/program_process.h"

#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string temporaryFile(const char *stem)
{
    // mkstemp replaces the six X characters in place, so path holds the real name afterwards.
    std::string path = (std::filesystem::path(P_tmpdir) / stem).string() + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
    // Only the reserved name is needed; the child's streams are opened by path.
    close(fd);
    return path;
}

std::string contents(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

ProgramProcess::ProgramProcess(const std::string &display,
                               const std::vector<std::string> &arguments,
                               const std::vector<std::string> &launcher,
                               const ProgramUnderTest &program, const Environment &environment)
    : outputPath_(temporaryFile("zerthavel-stdout")), errorPath_(temporaryFile("zerthavel-stderr"))
{
    SpawnOptions options;
    options.argv = launcher;
    // The launcher comes first, so that a wrapper such as valgrind receives the program and its
    // arguments as its own arguments.
    options.argv.insert(options.argv.end(), program.command.begin(), program.command.end());
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.environment = program.environment;
    options.environment.emplace_back(
        "DISPLAY", display.empty() ? std::nullopt : std::optional<std::string>(display));
    options.environment.emplace_back("LIBGL_ALWAYS_SOFTWARE", "1");
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.output = Stream::file(outputPath_);
    options.error = Stream::file(errorPath_);
    pid_ = spawnProcess(options);
}

ProgramProcess::~ProgramProcess()
{
    if (running()) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    // The error_code overloads do not throw on a failed removal, which matters in a destructor.
    std::error_code error;
    std::filesystem::remove(outputPath_, error);
    std::filesystem::remove(errorPath_, error);
}

std::optional<ExitResult> ProgramProcess::waitForExit(std::chrono::milliseconds timeout)
{
    // A child can be reaped only once, so a stored result is returned without waiting again. On a
    // timeout result_ is still empty.
    if (result_ || !waitForProcessEnd(pid_, timeout)) {
        return result_;
    }
    const int status = reap(pid_);
    if (status >= 0) {
        // The number is an exit code when the flag is true and a signal number when it is false.
        result_ = WIFEXITED(status) ? ExitResult{true, WEXITSTATUS(status)}
                                    : ExitResult{false, WTERMSIG(status)};
    }
    return result_;
}

bool ProgramProcess::running()
{
    // A zero timeout makes this a poll, but one that also reaps a child that has just ended.
    return !waitForExit(std::chrono::milliseconds(0));
}

std::string ProgramProcess::standardOutput() const
{
    return contents(outputPath_);
}
std::string ProgramProcess::standardError() const
{
    return contents(errorPath_);
}
