/*
 * Two bounded waits against a steady-clock deadline, which changes to the system time do not move:
 * one polls a condition, the other blocks on a pidfd.
 */
#include "tests/support/waiting.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

bool waitUntil(const std::function<bool()> &condition, int milliseconds)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The condition comes before the clock, so it is tried at least once, even with a limit of 0.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitForProcessEnd(pid_t pid, std::chrono::milliseconds limit)
{
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // ESRCH means the process is already gone; other failures count as not ended.
        return errno == ESRCH;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool ended = false;
    for (;;) {
        // Recomputed each round, so an interrupted poll waits only for the rest. Clamped at 0
        // because a negative timeout makes poll wait without limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (n > 0) {
            ended = true;
            break;
        }
        if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return ended;
}
