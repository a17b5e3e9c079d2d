#include "tests/e2e/program_under_test.h"

#include <cstdlib>
#include <stdexcept>

#ifndef ZERTHAVEL_EXECUTABLE
#error "ZERTHAVEL_EXECUTABLE must name the program under test"
#endif

namespace {

// Every way the tests know to start the program.
const ProgramUnderTest programs[] = {
    // The zerthavel binary of this build tree.
    {"native", {ZERTHAVEL_EXECUTABLE}, {}},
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
