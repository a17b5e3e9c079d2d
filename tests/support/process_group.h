#pragma once

// A process and everything it starts, ended together. The leader leads a
// process group of its own and carries a mark in its environment, which
// its descendants inherit: those that leave the group (helpers that D-Bus
// starts) are found by the mark. Nothing else is touched.
//
// If the test process ends without stopping the group (killed by ctest's
// timeout, by Ctrl-C, by kill -9), a small guard process notices, since
// the pipe from the test process closes, and ends the group and every
// marked process. The guard has a process group of its own, so that a
// Ctrl-C at the terminal does not end it first.

#include "tests/support/spawn.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A process with its state, where it waits in the kernel (wchan), each of
// its threads and its command line; empty if it has ended.
std::string describeProcess(pid_t pid);

class ProcessGroup {
  public:
    // Starts options.argv as the leader of a new group, marked with mark.
    // The guard also removes the folder given, if any, once it has ended
    // the group: what the group kept there is left to no one else then.
    ProcessGroup(SpawnOptions options, const std::string &mark,
                 const std::string &folder = std::string());
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup &) = delete;
    ProcessGroup &operator=(const ProcessGroup &) = delete;

    // Whether the leader has ended.
    bool leaderExited();
    // Asks the group to end (SIGTERM), waits up to the limit for its
    // leader, then kills whatever of the group and the marked processes
    // is left and waits for them.
    void stop(std::chrono::milliseconds limit);

    // Each process of the group and each marked one, with its state, where
    // it waits in the kernel (wchan), its threads and its command line: for
    // the record of a group that did not do what was waited for.
    [[nodiscard]] std::string describe() const;

    // A process of the group stuck for good between fork and exec, if there
    // is one: described, for the record. It is a copy of its parent that has
    // not run a program of its own yet (the same executable and command
    // line), every thread of it asleep on a futex (but an emulator's own
    // helper threads, which block every signal), and it was so at the
    // previous call too, having used no CPU time since: nothing in it is
    // left to wake it. qemu-user 7.2 leaves the child of a threaded guest so,
    // now and then (a lock of its own held by another thread at the fork);
    // nothing of the desktop's or the tests' runs there. Call it now and
    // then while waiting.
    std::optional<std::string> deadlockedFork();

    // The variable that carries the mark.
    static constexpr const char *markVariable = "ZERTHAVEL_PROCESS_MARK";

  private:
    void startGuard(const std::string &folder);
    // The marked processes, or the group's and the marked ones, with their
    // /proc folders; never the test process itself.
    enum class Members { marked, groupAndMarked };
    [[nodiscard]] std::vector<std::pair<pid_t, std::filesystem::path>> members(Members which) const;

    std::string markEntry_; // NAME=mark, as /proc/PID/environ lists it
    pid_t leader_ = -1;
    bool leaderReaped_ = false;
    pid_t guard_ = -1;
    int guardPipe_ = -1; // the guard ends the group when this closes
    // What deadlockedFork saw of each candidate at its last call.
    std::map<pid_t, std::string> stuckLooks_;
};
