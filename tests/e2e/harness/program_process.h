#pragma once

// The real program, started as a separate process on a given X display,
// with what it prints kept for the test to read.

#include "tests/e2e/harness/program_under_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct ExitResult {
    bool exited = false; // by exit(); otherwise killed by signal
    int code = -1;       // exit status, or the signal number
};

class ProgramProcess {
  public:
    // The launcher, if any, goes in front of the program's command: a
    // tracer, for example. The environment comes on top of the program's
    // own (an X server's cookie file, say).
    explicit ProgramProcess(const std::string &display,
                            const std::vector<std::string> &arguments = {},
                            const std::vector<std::string> &launcher = {},
                            const ProgramUnderTest &program = programUnderTest(),
                            const Environment &environment = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess &) = delete;
    ProgramProcess &operator=(const ProgramProcess &) = delete;

    // Waits up to the timeout for the process to end; nothing if it runs on.
    std::optional<ExitResult> waitForExit(std::chrono::milliseconds timeout);
    // Waits as waitForExit does; success if the process ended by exit()
    // with status 0, otherwise a failure that says what came instead, and
    // after what (`after`: "Esc", say).
    ::testing::AssertionResult endsWithStatusZero(std::chrono::milliseconds timeout,
                                                  const std::string &after);
    bool running();
    [[nodiscard]] pid_t pid() const { return pid_; }
    // Everything it wrote to stdout and to stderr.
    [[nodiscard]] std::string standardOutput() const;
    [[nodiscard]] std::string standardError() const;
    // Its standard error without the toolkit's harmless notices: what the
    // program itself had to say.
    [[nodiscard]] std::string unexpectedError() const;

  private:
    pid_t pid_ = -1;
    std::optional<ExitResult> result_;
    int outputFd_; // what it writes to stdout and stderr
    int errorFd_;
    // What runs once it has ended, and the notices of its toolkit.
    ProgramUnderTest program_;
};
