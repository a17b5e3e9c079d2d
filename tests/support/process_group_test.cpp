// What a process group reports of itself when a test gives up on it: every
// process it started, those that left the group too, and nothing once it
// has been stopped.

#include "tests/support/process_group.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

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

TEST(ProcessGroupTest, DescribesEachProcessUntilStopped)
{
    SpawnOptions options;
    // One child stays in the group; the other leaves it (as D-Bus's helpers
    // do) and is found by the mark alone. A command line is matched by its
    // end: under qemu-user the emulator's own path and the program's come
    // first.
    options.argv = {"sh", "-c", "setsid sleep 601 & sleep 602 & wait", "group-leader"};
    ProcessGroup group(options, "process-group-test-" + std::to_string(getpid()));
    std::string record;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = group.describe();
            return record.find(" sleep 601\n") != std::string::npos &&
                   record.find(" sleep 602\n") != std::string::npos;
        },
        30000))
        << record;
    EXPECT_NE(record.find(" -c setsid sleep 601 & sleep 602 & wait group-leader\n"),
              std::string::npos)
        << record;
    // Sleeping, and where in the kernel: a hang shows as such.
    EXPECT_NE(record.find("state S, wchan "), std::string::npos) << record;
    EXPECT_NE(record.find("  thread "), std::string::npos) << record;

    group.stop(std::chrono::seconds(10));
    EXPECT_EQ(group.describe(), "none of its processes is left\n");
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
