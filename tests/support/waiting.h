#pragma once

// The two ways the tests wait: for a process to end, woken by its end, and
// for a condition on state that has no event of its own to wake on (a
// window's properties, a file written by another program), polled. Every
// limit only ends a wait for something that never comes; a slow machine
// gets there, later.

#include <chrono>
#include <functional>
#include <sys/types.h>

// Checks the condition every 20 ms until it holds; false once the limit
// has passed without it.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 60000);

// Blocks until the process has ended or the limit has passed, woken by the
// kernel when it ends (a pidfd), and leaves it to be reaped. True if it has
// ended, also when it was gone already.
bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit);
