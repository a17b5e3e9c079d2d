// A case that runs out of time, under a window manager: it must say where
// it stood (its own threads, the desktop's processes, what the X server
// holds, the desktop's log, the program) and fail, before ctest's timeout
// would have killed it with no word.

#include "tests/e2e/harness/desktop_launch.h"
#include "tests/e2e/harness/e2e_test.h"
#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

class CaseDeadlineTest : public EndToEndTest, public ::testing::WithParamInterface<Desktop> {};

// Run only by the case below, in a process of its own: it waits for the
// program to end, which it never does.
TEST_P(CaseDeadlineTest, DISABLED_HangsUntilItsDeadline)
{
    ProgramSession &s = start(GetParam());
    s.program().waitForExit(24h);
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_P(CaseDeadlineTest, ACaseThatOutrunsItsLimitSaysWhereItStoodAndFails)
{
    const std::string missing = missingHere(GetParam());
    if (!missing.empty()) {
        GTEST_SKIP() << desktopName(GetParam()) << " cannot run here: " << missing;
    }
    const std::string hanging =
        "Deadline/CaseDeadlineTest.DISABLED_HangsUntilItsDeadline/" + desktopName(GetParam());
    char folderTemplate[] = "/tmp/zerthavel-deadline-XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::filesystem::path folder = folderTemplate;

    SpawnOptions options;
    options.argv = {"/proc/self/exe", "--gtest_also_run_disabled_tests",
                    "--gtest_filter=" + hanging};
    // ctest's timeout for it: its own limit comes this much earlier.
    const auto timeout = deadlineMargin + 8s;
    options.environment = {{"ZERTHAVEL_CASE_TIMEOUT", std::to_string(timeout.count())},
                           {"ZERTHAVEL_TEST_ARTIFACTS", folder.string()}};
    options.output = Stream::file(folder / "output");
    options.error = options.output;
    const pid_t pid = spawnProcess(options);
    // A give-up limit only: the case ends itself 8 s after it has begun.
    ASSERT_TRUE(waitForProcessEnd(pid, 150s)) << readFile(folder / "output");
    const int status = reap(pid);
    const std::string output = readFile(folder / "output");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status << "\n"
                                                               << output;
    for (const std::string &part : std::vector<std::string>{
             hanging + ": still running after its limit of 8 s", "--- the case's own process ---\n",
             "--- " + desktopName(GetParam()) + " ---\n--- its processes ---\n",
             "--- its log ---\n", "--- what its X server ",
             "WM_S0 selection owner: ", "[  FAILED  ] " + hanging + " (ran out of time)"}) {
        EXPECT_NE(output.find(part), std::string::npos) << "no \"" << part << "\" in\n" << output;
    }
    // Where each thread of the case waits, and the desktop's own processes.
    EXPECT_NE(output.find("  thread "), std::string::npos) << output;
    std::istringstream lines(output);
    bool desktopDescribed = false;
    for (std::string line; std::getline(lines, line);) {
        desktopDescribed = desktopDescribed || (line.rfind("  command: ", 0) == 0 &&
                                                line.find(GetParam()->name) != std::string::npos);
    }
    EXPECT_TRUE(desktopDescribed) << output;
    // The same record beside the case's other artifacts, and the output
    // names it.
    bool kept = false;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        const bool record = entry.path().extension() == ".txt" &&
                            readFile(entry.path()).find("(ran out of time)") != std::string::npos;
        kept = kept || record;
        if (record) {
            EXPECT_NE(output.find("[ EVIDENCE ] " + entry.path().string() + ": "),
                      std::string::npos)
                << "the output does not name " << entry.path() << ":\n"
                << output;
        }
    }
    EXPECT_TRUE(kept) << "no record kept in " << folder;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Deadline, CaseDeadlineTest, ::testing::Values(Desktop::openbox),
                         desktopParamName);

} // namespace
