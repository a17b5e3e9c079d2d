// What a process group reports of itself when a test gives up on it: every
// process it started, those that left the group too, and nothing once it
// has been stopped.

#include "tests/support/proc_files.h"
#include "tests/support/process_group.h"
#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Whether the wchan of some process or thread in a group's record names
// `word`: the record's command lines may name it too.
bool someWchanNames(const std::string &record, const std::string &word)
{
    std::istringstream lines(record);
    std::string line;
    const std::string field = "wchan ";
    while (std::getline(lines, line)) {
        const auto at = line.find(field);
        if (at == std::string::npos) {
            continue;
        }
        const auto start = at + field.size();
        if (line.substr(start, line.find(',', start) - start).find(word) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A process of a group's record that is named sleep, asleep, and whose
// command line is `command` or ends in it (under qemu-user the emulator's
// path and the program's come first): its pid and group, or nothing.
std::optional<std::pair<long, long>> sleeper(const std::string &record, const std::string &command)
{
    std::istringstream lines(record);
    std::string line;
    std::string next;
    std::getline(lines, line);
    for (; std::getline(lines, next); line = next) {
        long pid = 0;
        long parent = 0;
        long group = 0;
        char state = '?';
        const std::string name = ", name sleep";
        const std::string commandField = "  command: ";
        if (std::sscanf(line.c_str(), "pid %ld (parent %ld, group %ld): state %c", &pid, &parent,
                        &group, &state) != 4 ||
            state != 'S' || line.size() < name.size() ||
            line.compare(line.size() - name.size(), name.size(), name) != 0 ||
            next.rfind(commandField, 0) != 0) {
            continue;
        }
        const std::string shown = next.substr(commandField.size());
        if (shown == command || (shown.size() > command.size() &&
                                 shown.compare(shown.size() - command.size() - 1, std::string::npos,
                                               " " + command) == 0)) {
            return std::make_pair(pid, group);
        }
    }
    return std::nullopt;
}

TEST(ProcessGroupTest, DescribesEachProcessUntilStopped)
{
    SpawnOptions options;
    // One child stays in the group; the other leaves it (as D-Bus's helpers
    // do) and is found by the mark alone. Each is waited for as a sleep that
    // sleeps: until setsid has run sleep, its command line ends in "sleep
    // 601" too, and it is still in the group.
    options.argv = {"sh", "-c", "setsid sleep 601 & sleep 602 & wait", "group-leader"};
    ProcessGroup group(options, "process-group-test-" + std::to_string(getpid()));
    std::string record;
    std::optional<std::pair<long, long>> left;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = group.describe();
            left = sleeper(record, "sleep 601");
            return left && sleeper(record, "sleep 602");
        },
        30000))
        << record;
    EXPECT_EQ(left->first, left->second) << "sleep 601 leads a group of its own:\n" << record;
    EXPECT_NE(record.find(" -c setsid sleep 601 & sleep 602 & wait group-leader\n"),
              std::string::npos)
        << record;
    // Where in the kernel each thread waits: a hang shows as such.
    EXPECT_NE(record.find("  thread "), std::string::npos) << record;

    group.stop(std::chrono::seconds(10));
    EXPECT_EQ(group.describe(), "none of its processes is left\n");
}

// The state letter of a process and the group it is in, from
// /proc/PID/stat; state '-' if it is gone (Z and X: it has ended).
std::pair<char, long> stateAndGroup(pid_t pid)
{
    const std::string stat = readProcFile("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {'-', 0};
    }
    std::istringstream rest(stat.substr(close + 1));
    char state = '-';
    long parent = 0;
    long group = 0;
    rest >> state >> parent >> group;
    return {state, group};
}

// A process that has left the group shows no environment, so no mark,
// while it is inside an exec (the new program's environment is not set up
// yet): one that execs over and over is stopped all the same. Each round
// gives stop one chance to miss it.
TEST(ProcessGroupTest, StopsAProcessThatLeftTheGroupWhileItExecs)
{
    for (int round = 0; round < 20; ++round) {
        Pipe output;
        SpawnOptions options;
        // The child leaves the group, then each sh it runs execs the next.
        options.argv = {"sh", "-c", R"(setsid sh -c "$1" "$1" & echo $!; wait)", "execing-leader",
                        R"(exec sh -c "$0" "$0")"};
        options.output = Stream::descriptor(output.writeEnd());
        ProcessGroup group(options, "process-group-exec-test-" + std::to_string(getpid()));
        output.closeWriteEnd();
        std::string line;
        char c = 0;
        while (read(output.readEnd(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ASSERT_FALSE(line.empty()) << "round " << round << ": the leader told no pid";
        const auto execing = static_cast<pid_t>(std::stol(line));
        ASSERT_TRUE(waitUntil([&] { return stateAndGroup(execing).second == execing; }, 30000))
            << "round " << round << ": pid " << execing << " never left the group";
        group.stop(std::chrono::seconds(10));
        const char state = stateAndGroup(execing).first;
        if (state != '-' && state != 'Z' && state != 'X') {
            kill(execing, SIGKILL);
            FAIL() << "round " << round << ": pid " << execing << " was still running (state "
                   << state << ") after the group was stopped";
        }
    }
}

// Members that end while the group is being walked, between the listing of
// /proc and the reading of their files, are gone, not an error: a desktop's
// short-lived helpers (dbus-send and the like) end so at any moment.
TEST(ProcessGroupTest, WalksAGroupWhoseMembersComeAndGo)
{
    SpawnOptions options;
    // Children in bursts of a hundred, each burst reaped at once, for as
    // long as the group is walked: many members end while a walk is among
    // them.
    options.argv = {"sh", "-c", "while :; do for j in $(seq 100); do /bin/true & done; wait; done",
                    "churning-leader"};
    ProcessGroup group(options, "process-group-churn-test-" + std::to_string(getpid()));
    bool leaderSeen = false;
    for (int walk = 0; walk < 100; ++walk) {
        std::string record;
        ASSERT_NO_THROW(record = group.describe()) << "at walk " << walk;
        ASSERT_NO_THROW(group.deadlockedFork()) << "at walk " << walk;
        leaderSeen = leaderSeen || record.find(" churning-leader\n") != std::string::npos;
    }
    // The walks saw the group, and no copy of a parent counted as stuck: the
    // children exec at once.
    EXPECT_TRUE(leaderSeen);
    EXPECT_EQ(group.deadlockedFork(), std::nullopt);
}

// A child stuck between fork and exec is told from one that only sleeps;
// both are copies of their parent, which waits for them to exec.
struct StuckChild {
    const char *how;
    bool deadlocked;
};

void PrintTo(const StuckChild &child, std::ostream *out)
{
    *out << child.how;
}

class DeadlockedForkTest : public ::testing::TestWithParam<StuckChild> {};

TEST_P(DeadlockedForkTest, IsReportedOnlyWhenNothingCanWakeTheChild)
{
    SpawnOptions options;
    options.argv = {ZERTHAVEL_FORK_STUCK_STUB, GetParam().how};
    ProcessGroup group(options, std::string("deadlocked-fork-test-") + GetParam().how + "-" +
                                    std::to_string(getpid()));
    std::string record;
    // Both processes there, the child asleep in the way it was told to (its
    // command line says "futex" from the start, its wchan only once it sleeps).
    const std::string childWaits = GetParam().deadlocked ? "futex" : "nanosleep";
    ASSERT_TRUE(waitUntil(
        [&] {
            record = group.describe();
            return someWchanNames(record, childWaits) && someWchanNames(record, "pipe_read");
        },
        30000))
        << record;
    // Looked at a few times, as a wait would: a deadlock shows at the
    // second look at the latest; a sleeper never.
    std::optional<std::string> found;
    for (int look = 0; look < 5 && !found; ++look) {
        found = group.deadlockedFork();
    }
    EXPECT_EQ(found.has_value(), GetParam().deadlocked) << record;
    if (found) {
        EXPECT_NE(found->find("every thread asleep on a futex"), std::string::npos) << *found;
    }
}

INSTANTIATE_TEST_SUITE_P(Children, DeadlockedForkTest,
                         ::testing::Values(StuckChild{"futex", true}, StuckChild{"sleep", false}),
                         [](const auto &info) { return std::string(info.param.how); });

} // namespace
