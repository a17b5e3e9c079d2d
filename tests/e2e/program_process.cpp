#include "tests/e2e/program_process.h"

#include "tests/support/waiting.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZERTHAVEL_EXECUTABLE
#error "ZERTHAVEL_EXECUTABLE must name the program under test"
#endif

namespace {

std::string temporaryFile(const char *stem)
{
    std::string path = std::string(P_tmpdir) + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        throw std::runtime_error("cannot create a temporary file");
    }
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
                               const std::vector<std::string> &launcher)
    : outputPath_(temporaryFile("zerthavel-stdout")), errorPath_(temporaryFile("zerthavel-stderr"))
{
    std::vector<std::string> argv = launcher;
    argv.push_back(ZERTHAVEL_EXECUTABLE);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        const int out = open(outputPath_.c_str(), O_WRONLY | O_TRUNC);
        const int err = open(errorPath_.c_str(), O_WRONLY | O_TRUNC);
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (display.empty()) {
            unsetenv("DISPLAY");
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        std::vector<char *> raw;
        for (std::string &a : argv) {
            raw.push_back(a.data());
        }
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        _exit(127);
    }
}

ProgramProcess::~ProgramProcess()
{
    if (running()) {
        kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
    unlink(outputPath_.c_str());
    unlink(errorPath_.c_str());
}

std::optional<ExitResult> ProgramProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (result_ || !waitForProcessEnd(pid_, timeout)) {
        return result_;
    }
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid_) {
        result_ = WIFEXITED(status) ? ExitResult{true, WEXITSTATUS(status)}
                                    : ExitResult{false, WTERMSIG(status)};
    }
    return result_;
}

bool ProgramProcess::running()
{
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
