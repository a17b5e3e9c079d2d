#include "tests/support/process_group.h"

#include "tests/support/proc_files.h"
#include "tests/support/waiting.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sstream>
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
        // The destructor does not run for a constructor that throws, so the leader already started
        // has to be ended here.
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
    // With WNOHANG, waitpid returns 0 while the leader still runs. A success also reaps it, which
    // can happen only once, so the flag keeps stop() from waiting for it again.
    if (!leaderReaped_ && leader_ > 0 && waitpid(leader_, nullptr, WNOHANG) == leader_) {
        leaderReaped_ = true;
    }
    return leaderReaped_;
}

void ProcessGroup::stop(std::chrono::milliseconds limit)
{
    // The guard first: the group ends here, in order.
    if (guard_ > 0) {
        // Killed before its pipe is closed: the end of input would otherwise set it to ending the
        // group and removing the folder itself.
        kill(guard_, SIGKILL);
        reap(guard_);
        guard_ = -1;
    }
    if (guardPipe_ >= 0) {
        close(guardPipe_);
        guardPipe_ = -1;
    }
    // A second call ends here, as when the destructor follows an explicit stop().
    if (leader_ <= 0) {
        return;
    }
    // A negative pid addresses the whole process group, whose id is the leader's pid.
    kill(-leader_, SIGTERM);
    waitForProcessEnd(leader_, limit);
    // Whatever of the group is left, the leader included.
    kill(-leader_, SIGKILL);
    // Reaped only after the last signal to the group: until then the leader's pid cannot pass to
    // an unrelated process.
    if (!leaderReaped_) {
        reap(leader_);
        leaderReaped_ = true;
    }
    leader_ = -1;
    // Marked processes outside the group.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Listed anew each round, since a marked process may have forked after the last listing and
    // its child inherits the mark. The loop ends when none is left or the time is up.
    for (auto left = members(Members::marked);
         !left.empty() && std::chrono::steady_clock::now() < deadline;
         left = members(Members::marked)) {
        for (const auto &member : left) {
            kill(member.first, SIGKILL);
        }
        for (const auto &member : left) {
            waitForProcessEnd(member.first, limit);
        }
    }
}

namespace {

// The fields of /proc/PID/stat that the record needs; the name may hold
// spaces and parentheses, so the fields after it are found from its end.
struct ProcStat {
    std::string name;
    char state = '?';
    long parent = 0;
    long group = 0;
    unsigned long flags = 0;
    unsigned long long cpuTicks = 0;
};

bool readStat(const std::filesystem::path &folder, ProcStat &stat)
{
    const std::string text = readProcFile(folder / "stat");
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    stat.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 1));
    // state ppid pgrp session tty_nr tpgid flags minflt cminflt majflt
    // cmajflt utime stime
    long skipped = 0;
    unsigned long long user = 0;
    unsigned long long system = 0;
    if (!(rest >> stat.state >> stat.parent >> stat.group)) {
        return false;
    }
    for (int field = 0; field < 3 && rest >> skipped; ++field) {
    }
    rest >> stat.flags;
    for (int field = 0; field < 4 && rest >> skipped; ++field) {
    }
    if (rest >> user >> system) {
        stat.cpuTicks = user + system;
    }
    return true;
}

std::string describeTask(const std::filesystem::path &folder, const ProcStat &stat)
{
    std::string wchan = readProcFile(folder / "wchan");
    if (wchan.empty() || wchan == "0") {
        wchan = "-";
    }
    return std::string("state ") + stat.state + ", wchan " + wchan + ", name " + stat.name;
}

std::string commandLine(const std::filesystem::path &folder)
{
    // Each argument ends in a NUL: "sleep", NUL, "601", NUL becomes "sleep 601". A zombie's file
    // is empty, and so is the result.
    std::string command = readProcFile(folder / "cmdline");
    if (!command.empty() && command.back() == '\0') {
        command.pop_back();
    }
    std::replace(command.begin(), command.end(), '\0', ' ');
    return command;
}

// Whether a thread blocks every signal that can be blocked save those a
// fault raises: so does each helper thread qemu-user starts (its RCU one,
// which it starts anew in every child and which sleeps on a timer for a
// while after the fork). No signal can reach it to run the child's code, and
// a child stuck between fork and exec has started no thread of its own.
bool emulatorsOwn(const std::filesystem::path &task)
{
    std::istringstream status(readProcFile(task / "status"));
    std::string line;
    const std::string field = "SigBlk:";
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) != 0) {
            continue;
        }
        const unsigned long long blocked = std::strtoull(line.c_str() + field.size(), nullptr, 16);
        unsigned long long needed = 0;
        for (int signal = 1; signal < 32; ++signal) {
            const bool fault = signal == SIGILL || signal == SIGTRAP || signal == SIGBUS ||
                               signal == SIGFPE || signal == SIGSEGV || signal == SIGSYS;
            if (!fault && signal != SIGKILL && signal != SIGSTOP) {
                needed |= 1ULL << (signal - 1);
            }
        }
        return (blocked & needed) == needed;
    }
    return false;
}

std::vector<std::filesystem::path> threadsOf(const std::filesystem::path &folder)
{
    return procFolderEntries(folder / "task");
}

// Whether a process is inside an exec: the new program's arguments (and
// environment) are not in place yet, so its command line reads empty, as
// no running program's does but a kernel thread's.
bool insideExec(const std::filesystem::path &folder)
{
    constexpr unsigned long kernelThread = 0x00200000; // PF_KTHREAD
    ProcStat stat;
    return readStat(folder, stat) && stat.state != 'Z' && stat.state != 'X' &&
           (stat.flags & kernelThread) == 0 && readProcFile(folder / "cmdline").empty();
}

// A process's environment, read again while it is inside an exec: one that
// is caught there would show none, and so no mark.
std::string environmentOf(const std::filesystem::path &folder)
{
    std::string environment;
    waitUntil(
        [&] {
            environment = readProcFile(folder / "environ");
            if (environment.empty() && !insideExec(folder)) {
                // Through the exec now, or there was none.
                environment = readProcFile(folder / "environ");
                return true;
            }
            return !environment.empty();
        },
        10000);
    return environment;
}

} // namespace

std::vector<std::pair<pid_t, std::filesystem::path>> ProcessGroup::members(Members which) const
{
    std::vector<std::pair<pid_t, std::filesystem::path>> found;
    for (const auto &folder : procFolderEntries("/proc")) {
        const std::string name = folder.filename().string();
        char *end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        ProcStat stat;
        if (end == name.c_str() || *end != '\0' || pid == getpid() || !readStat(folder, stat)) {
            continue;
        }
        const std::string environment = environmentOf(folder);
        const bool marked = environment.find(markEntry_ + '\0') == 0 ||
                            environment.find('\0' + markEntry_ + '\0') != std::string::npos;
        if (marked || (which == Members::groupAndMarked && stat.group == leader_)) {
            found.emplace_back(static_cast<pid_t>(pid), folder);
        }
    }
    return found;
}

std::string describeProcess(pid_t pid)
{
    const std::filesystem::path folder = "/proc/" + std::to_string(pid);
    ProcStat stat;
    // The empty result for a process that has gone is what lets describe() report that none is
    // left.
    if (!readStat(folder, stat)) {
        return {};
    }
    std::ostringstream out;
    out << "pid " << pid << " (parent " << stat.parent << ", group " << stat.group
        << "): " << describeTask(folder, stat) << "\n  command: " << commandLine(folder) << "\n";
    for (const auto &task : threadsOf(folder)) {
        ProcStat thread;
        if (readStat(task, thread)) {
            out << "  thread " << task.filename().string() << ": " << describeTask(task, thread)
                << "\n";
        }
    }
    return out.str();
}

std::string ProcessGroup::describe() const
{
    std::string text;
    for (const auto &member : members(Members::groupAndMarked)) {
        text += describeProcess(member.first);
    }
    return text.empty() ? "none of its processes is left\n" : text;
}

std::optional<std::string> ProcessGroup::deadlockedFork()
{
    std::map<pid_t, std::string> seen;
    std::optional<std::string> found;
    for (const auto &[pid, folder] : members(Members::groupAndMarked)) {
        ProcStat stat;
        if (!readStat(folder, stat)) {
            continue;
        }
        // The copy of the forking thread (the only thread a child gets, so
        // its leader) asleep on a futex, and every other thread asleep on
        // one too or an emulator's own helper, which may run or sleep as it
        // likes: it never runs the child's code. CPU time is the child's
        // threads' alone.
        const auto threads = threadsOf(folder);
        bool allOnFutex = !threads.empty();
        unsigned long long ticks = 0;
        for (const auto &task : threads) {
            ProcStat thread;
            if (!allOnFutex || !readStat(task, thread)) {
                allOnFutex = false;
                continue;
            }
            if (task.filename() != folder.filename() && emulatorsOwn(task)) {
                continue;
            }
            allOnFutex = thread.state == 'S' &&
                         readProcFile(task / "wchan").find("futex") != std::string::npos;
            ticks += thread.cpuTicks;
        }
        const std::filesystem::path parent = "/proc/" + std::to_string(stat.parent);
        std::error_code error;
        const std::string command = commandLine(folder);
        if (!allOnFutex || command.empty() || command != commandLine(parent) ||
            !std::filesystem::equivalent(folder / "exe", parent / "exe", error) || error) {
            continue;
        }
        const std::string look = std::to_string(threads.size()) + " thread(s), " +
                                 std::to_string(ticks) + " ticks of CPU time";
        seen[static_cast<pid_t>(pid)] = look;
        const auto before = stuckLooks_.find(static_cast<pid_t>(pid));
        if (before != stuckLooks_.end() && before->second == look && !found) {
            std::ostringstream what;
            what << "pid " << pid << ", forked by " << stat.parent << " (" << command << "), "
                 << look << ", every thread asleep on a futex (" << readProcFile(folder / "wchan")
                 << ") but an emulator's own helpers, at two looks in a row, with no CPU time used "
                    "between, before running any "
                    "program";
            found = what.str();
        }
    }
    stuckLooks_ = std::move(seen);
    return found;
}
