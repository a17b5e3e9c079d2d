#pragma once

// What the tests start as "the program": the command that runs it (the
// built binary itself, or a runner in front of another build of it) and
// what it needs in its environment beyond the display. A session and a
// process take one, so that the same cases can run over another way of
// starting the program by giving them another of these.

#include "tests/support/spawn.h"

#include <string>
#include <vector>

struct ProgramUnderTest {
    std::string name;                 // fit for a test's name
    std::vector<std::string> command; // the program's own arguments follow it
    Environment environment;
};

// The zerthavel binary of this build tree.
const ProgramUnderTest &builtProgram();
