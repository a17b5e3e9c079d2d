#pragma once

// What the tests start as "the program": the command that runs it (the
// built binary itself, or a runner in front of another build of it) and
// what it needs in its environment beyond the display. Sessions and
// processes take one; by default the one that the variable
// ZERTHAVEL_PROGRAM_UNDER_TEST names, "native" if it is unset. So a ctest
// run of the same cases over another way of starting the program is one
// more entry in program_under_test.cpp and one more test discovery with
// that variable set, and no copy of a test.

#include "tests/support/spawn.h"

#include <string>
#include <vector>

struct ProgramUnderTest {
    std::string name;                 // fit for a test's name
    std::vector<std::string> command; // the program's own arguments follow it
    Environment environment;
};

// The one ZERTHAVEL_PROGRAM_UNDER_TEST names; throws for an unknown name.
const ProgramUnderTest &programUnderTest();
