#include "tests/e2e/harness/program_under_test.h"

#include <cstdlib>
#include <stdexcept>

#ifndef ZERTHAVEL_EXECUTABLE
#error "ZERTHAVEL_EXECUTABLE must name the program under test"
#endif

namespace {

// Every way the tests know to start the program.
const ProgramUnderTest programs[] = {
    // The zerthavel binary of this build tree.
    {"native", {ZERTHAVEL_EXECUTABLE}, {}, {}, {}, {}, true, true},
#ifdef ZERTHAVEL_WINDOWS_EXE
    // The program cross-built for Windows, under Wine, in the prefix that
    // the test run makes once, through the runner that ends with its
    // Windows exit code (its Windows path: Wine's Z: drive is the root).
    // Wine's server outlives the program by a few seconds: the test that
    // started it stops it.
    {"wine",
     {"wine", ZERTHAVEL_EXIT_CODE_RUNNER_EXE, "Z:" ZERTHAVEL_WINDOWS_EXE},
     {{"WINEPREFIX", ZERTHAVEL_WINE_PREFIX}, {"WINEDEBUG", "-all"}},
     {"wineserver", "-k"},
     {"wine", ZERTHAVEL_FRAME_INSETS_EXE},
     // freeglut reads the screen's size through the Unix DISPLAY that Wine
     // passes on, which Windows does not know.
     {"fgPlatformInitialize: CreateDC failed",
      "This is quite likely caused by a bad '-display' parameter"},
     false,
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

const Environment &renderingEnvironment()
{
    static const Environment software = {{"LIBGL_ALWAYS_SOFTWARE", "1"}};
    return software;
}
