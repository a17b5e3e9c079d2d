#include "tests/e2e/program_under_test.h"

#ifndef ZERTHAVEL_EXECUTABLE
#error "ZERTHAVEL_EXECUTABLE must name the program under test"
#endif

const ProgramUnderTest &builtProgram()
{
    static const ProgramUnderTest program{"native", {ZERTHAVEL_EXECUTABLE}, {}};
    return program;
}
