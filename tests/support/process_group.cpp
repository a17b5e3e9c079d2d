#include "tests/support/process_group.h"

#include "tests/support/waiting.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ProcessGroup::ProcessGroup(SpawnOptions options, const std::string &mark, const std::string &folder)
    : markEntry_(std::string(markVariable) + "=" + mark)
{
    options.ownProcessGroup = true;
    options.environment.emplace_back(markVariable, mark);
    leader_ = spawnProcess(options);
    try {
        startGuard(folder);
    } catch (...) {
        stop(std::chrono::milliseconds(0));
        throw;
    }
}

void ProcessGroup::startGuard(const std::string &folder)
{
    Pipe pipe;
    SpawnOptions options;
    // It waits for the end of its input, then ends the group and the marked
    // processes, and removes the folder.
    options.argv = {"sh", ZERTHAVEL_PROCESS_GUARD_SCRIPT, std::to_string(leader_), markEntry_,
                    folder};
    options.input = Stream::descriptor(pipe.readEnd());
    options.ownProcessGroup = true;
    options.endsWithParent = false; // its whole job comes after
    guard_ = spawnProcess(options);
    guardPipe_ = pipe.takeWriteEnd();
}

ProcessGroup::~ProcessGroup()
{
    stop(std::chrono::seconds(10));
}

bool ProcessGroup::leaderExited()
{
    if (!leaderReaped_ && leader_ > 0 && waitpid(leader_, nullptr, WNOHANG) == leader_) {
        leaderReaped_ = true;
    }
    return leaderReaped_;
}

void ProcessGroup::stop(std::chrono::milliseconds limit)
{
    // The guard first: the group ends here, in order.
    if (guard_ > 0) {
        kill(guard_, SIGKILL);
        reap(guard_);
        guard_ = -1;
    }
    if (guardPipe_ >= 0) {
        close(guardPipe_);
        guardPipe_ = -1;
    }
    if (leader_ <= 0) {
        return;
    }
    kill(-leader_, SIGTERM);
    waitForProcessEnd(leader_, limit);
    // Whatever of the group is left, the leader included.
    kill(-leader_, SIGKILL);
    if (!leaderReaped_) {
        reap(leader_);
        leaderReaped_ = true;
    }
    leader_ = -1;
    // Marked processes outside the group.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (auto left = markedProcesses();
         !left.empty() && std::chrono::steady_clock::now() < deadline; left = markedProcesses()) {
        for (pid_t pid : left) {
            kill(pid, SIGKILL);
        }
        for (pid_t pid : left) {
            waitForProcessEnd(pid, limit);
        }
    }
}

std::vector<pid_t> ProcessGroup::markedProcesses() const
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        char *end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '\0' || pid == getpid()) {
            continue;
        }
        std::ifstream in(entry.path() / "environ", std::ios::binary);
        std::string variable;
        while (std::getline(in, variable, '\0')) {
            if (variable == markEntry_) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
        }
    }
    return found;
}
