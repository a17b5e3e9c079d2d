// What a process group reports of itself when a test gives up on it: every
// process it started, those that left the group too, and nothing once it
// has been stopped.

#include "tests/support/process_group.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <unistd.h>

namespace {

TEST(ProcessGroupTest, DescribesEachProcessUntilStopped)
{
    SpawnOptions options;
    // One child stays in the group; the other leaves it (as D-Bus's helpers
    // do) and is found by the mark alone.
    options.argv = {"sh", "-c", "setsid sleep 601 & sleep 602 & wait", "group-leader"};
    ProcessGroup group(options, "process-group-test-" + std::to_string(getpid()));
    std::string record;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = group.describe();
            return record.find("command: sleep 601") != std::string::npos &&
                   record.find("command: sleep 602") != std::string::npos;
        },
        60000))
        << record;
    EXPECT_NE(record.find("command: sh -c setsid sleep 601 & sleep 602 & wait group-leader"),
              std::string::npos)
        << record;
    // Sleeping, and where in the kernel: a hang shows as such.
    EXPECT_NE(record.find("state S, wchan "), std::string::npos) << record;
    EXPECT_NE(record.find("  thread "), std::string::npos) << record;

    group.stop(std::chrono::seconds(10));
    EXPECT_EQ(group.describe(), "none of its processes is left\n");
}

} // namespace
