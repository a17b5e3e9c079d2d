#include "tests/e2e/program_under_test.h"

#include "tests/support/waiting.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZERTHAVEL_EXECUTABLE
#error "ZERTHAVEL_EXECUTABLE must name the program under test"
#endif

namespace {

// Every way the tests know to start the program.
const ProgramUnderTest programs[] = {
    // The zerthavel binary of this build tree.
    {"native", {ZERTHAVEL_EXECUTABLE}, {}, {}, {}, {}, true},
#ifdef ZERTHAVEL_WINDOWS_EXE
    // The program cross-built for Windows, under Wine, in the prefix that
    // the test run makes once. Wine's server outlives the program by a few
    // seconds: the test that started it stops it.
    {"wine",
     {"wine", ZERTHAVEL_WINDOWS_EXE},
     {{"WINEPREFIX", ZERTHAVEL_WINE_PREFIX}, {"WINEDEBUG", "-all"}},
     {"wineserver", "-k"},
     {"wine", ZERTHAVEL_FRAME_INSETS_EXE},
     // freeglut reads the screen's size through the Unix DISPLAY that Wine
     // passes on, which Windows does not know.
     {"fgPlatformInitialize: CreateDC failed",
      "This is quite likely caused by a bad '-display' parameter"},
     false},
#endif
};

} // namespace

const ProgramUnderTest &programUnderTest()
{
    const char *chosen = std::getenv("ZERTHAVEL_PROGRAM_UNDER_TEST");
    const std::string name = chosen != nullptr && *chosen != '\0' ? chosen : "native";
    for (const ProgramUnderTest &program : programs) {
        if (program.name == name) {
            return program;
        }
    }
    throw std::runtime_error("no program under test named " + name);
}

FrameInsets ownFrameInsets(const ProgramUnderTest &program)
{
    static std::map<std::string, FrameInsets> known;
    if (program.frameInsetsCommand.empty()) {
        return {};
    }
    const auto kept = known.find(program.name);
    if (kept != known.end()) {
        return kept->second;
    }
    // Into a file, not a pipe: a server that the command starts (Wine's)
    // would hold a pipe open long after the command has ended.
    const std::filesystem::path output =
        std::filesystem::temp_directory_path() /
        ("zerthavel-frame-insets-" + std::to_string(getpid()) + ".txt");
    SpawnOptions options;
    options.argv = program.frameInsetsCommand;
    options.environment = program.environment;
    options.output = Stream::file(output.string());
    const pid_t pid = spawnProcess(options);
    const bool ended = waitForProcessEnd(pid, std::chrono::seconds(120));
    if (!ended) {
        kill(pid, SIGKILL);
    }
    const int status = reap(pid);
    FrameInsets insets;
    std::ifstream(output) >> insets.left >> insets.top >> insets.right >> insets.bottom;
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || insets.top <= 0) {
        throw std::runtime_error("could not learn the frame of the " + program.name +
                                 " program's system from " + program.frameInsetsCommand.back());
    }
    known[program.name] = insets;
    return insets;
}
