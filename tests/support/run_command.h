#pragma once

#include "tests/support/spawn.h"

#include <string>
#include <vector>

// Runs a command with no shell in between and returns what it printed on
// stdout (its stderr goes nowhere); the exit status goes to *status, -1 if
// it could not be run to an end.
std::string runAndRead(const std::vector<std::string> &command, int *status,
                       const Environment &environment = {});
