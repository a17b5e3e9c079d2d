// Long and rough runs of the real program: a storm of keys and resizes, a
// long run whose memory must stay flat, and a run under valgrind's memcheck.
// Labelled soak; built only with ZERTHAVEL_SOAK_TESTS (the soak preset).

#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_match.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Counts the program's presented frames from outside it: the benchmark's
// preloaded glXSwapBuffers counter, sharing a small file with the test.
// The long runs are measured in frames, so a slow machine runs them
// longer rather than shorter.
class SwapCounter {
  public:
    SwapCounter()
    {
        char pattern[] = "/tmp/zerthavel-swaps-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            return;
        }
        path_ = pattern;
        if (ftruncate(fd, sizeof(Shared)) == 0) {
            void *memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            shared_ = memory == MAP_FAILED ? nullptr : static_cast<Shared *>(memory);
        }
        close(fd);
    }
    ~SwapCounter()
    {
        if (shared_ != nullptr) {
            munmap(shared_, sizeof(Shared));
        }
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove(path_, error);
        }
    }
    SwapCounter(const SwapCounter &) = delete;
    SwapCounter &operator=(const SwapCounter &) = delete;

    bool ready() const { return shared_ != nullptr; }
    // Put in front of the program (and of any launcher of its own).
    std::vector<std::string> launcher() const
    {
        return {"env", std::string("LD_PRELOAD=") + ZERTHAVEL_SWAP_COUNTER,
                "ZERTHAVEL_SWAP_COUNTER=" + path_};
    }
    std::uint64_t frames() const { return shared_->swaps.load(); }
    // Waits for that many more frames; false if the program stops drawing
    // (the limit only ends a run that no longer moves).
    bool waitForMoreFrames(ProgramProcess &program, std::uint64_t more)
    {
        const std::uint64_t wanted = frames() + more;
        for (std::uint64_t seen = frames(); seen < wanted; seen = frames()) {
            if (!waitUntil([&] { return frames() != seen || !program.running(); }, 120000) ||
                !program.running()) {
                return false;
            }
        }
        return true;
    }

  private:
    // The layout the preloaded counter writes.
    struct Shared {
        std::atomic<std::uint64_t> swaps;
        std::atomic<std::int64_t> firstSwapNanoseconds;
    };
    std::string path_;
    Shared *shared_ = nullptr;
};

long residentKilobytes(const ProgramProcess &program)
{
    std::ifstream status("/proc/" + std::to_string(program.pid()) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

TEST_F(EndToEndTest, SurvivesAStormOfKeysAndResizes)
{
    ProgramSession &s = start(Desktop::bareServer);
    ASSERT_NE(s.window(), 0u);
    // Every key but Esc, modifiers among them.
    const std::vector<XKeySym> keys = {
        XK_a,      XK_z,         XK_Q,         XK_0,     XK_9,    XK_space, XK_Return,
        XK_Tab,    XK_BackSpace, XK_F1,        XK_F5,    XK_F12,  XK_Left,  XK_Right,
        XK_Up,     XK_Down,      XK_Prior,     XK_Next,  XK_Home, XK_End,   XK_Insert,
        XK_Delete, XK_Shift_L,   XK_Control_L, XK_Alt_L, XK_minus};
    std::mt19937 random(20261222);
    std::uniform_int_distribution<size_t> pickKey(0, keys.size() - 1);
    std::uniform_int_distribution<int> pickSize(1, 1000);
    s.client().focus(s.window());
    for (int event = 0; event < 10000; ++event) {
        s.client().pressKey(keys[pickKey(random)]);
        if (event % 10 == 0) {
            s.client().resize(s.window(), pickSize(random), pickSize(random));
        }
        if (event % 1000 == 999) {
            ASSERT_TRUE(s.program().running()) << "ended after " << event + 1 << " events";
        }
    }
    // Back to a known state, then it must still draw the right picture.
    s.press(XK_Down);
    ASSERT_TRUE(
        s.waitForGeometry([](XWindowGeometry g) { return g.width == 700 && g.height == 500; }));
    const PictureMatch match = s.waitForScene();
    EXPECT_GT(match.agreement, 0.995) << "best agreement " << match.agreement;
    s.press(XK_Escape);
    const auto result = s.program().waitForExit(60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->exited);
    EXPECT_EQ(result->code, 0);
}

TEST_F(EndToEndTest, MemoryStaysFlatOverALongRun)
{
    SwapCounter counter;
    ASSERT_TRUE(counter.ready());
    session_ = std::make_unique<ProgramSession>(Desktop::bareServer, std::vector<std::string>{},
                                                counter.launcher());
    ProgramSession &s = *session_;
    ASSERT_NE(s.window(), 0u);
    // Past start-up, once the driver's own allocations have settled.
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 2000));
    const long early = residentKilobytes(s.program());
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 50000)) << "stopped drawing";
    const long late = residentKilobytes(s.program());
    ASSERT_GT(early, 0);
    EXPECT_LE(late - early, 1024) << "RSS grew from " << early << " kB to " << late << " kB over "
                                  << counter.frames() << " frames";
    EXPECT_TRUE(s.program().running());
}

TEST_F(EndToEndTest, MemcheckFindsNothingInTheProgramsOwnCode)
{
    char logPattern[] = "/tmp/zerthavel-memcheck-XXXXXX";
    const int fd = mkstemp(logPattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string log = logPattern;
    const std::string suppressions = ZERTHAVEL_SOURCE_DIR "/tests/sanitizers/valgrind.supp";
    SwapCounter counter;
    ASSERT_TRUE(counter.ready());
    std::vector<std::string> launcher = counter.launcher();
    for (const std::string &word :
         {std::string("valgrind"), std::string("--tool=memcheck"), std::string("--num-callers=40"),
          std::string("--fullpath-after="), "--suppressions=" + suppressions,
          "--log-file=" + log}) {
        launcher.push_back(word);
    }
    session_ =
        std::make_unique<ProgramSession>(Desktop::bareServer, std::vector<std::string>{}, launcher);
    ProgramSession &s = *session_;
    ASSERT_NE(s.window(), 0u);
    // A few hundred frames, through a resize and full screen and back.
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 100));
    s.client().resize(s.window(), 400, 300);
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 100));
    s.press(XK_Up);
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 100));
    s.press(XK_Down);
    ASSERT_TRUE(counter.waitForMoreFrames(s.program(), 100));
    s.press(XK_Escape);
    const auto result = s.program().waitForExit(60s);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, 0);

    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::error_code error;
    std::filesystem::remove(log, error);
    // Errors are blocks of "==pid== " lines separated by blank ones; one
    // whose innermost frame is in the program's own sources is the
    // program's. (It allocates nothing, so leaks are the libraries'.)
    std::istringstream lines(text.str());
    std::string block;
    std::string innermost;
    int ours = 0;
    const std::regex blankLine(R"(==\d+==\s*)");
    const std::regex frameLine(R"(==\d+==\s+(at|by) 0x)");
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, blankLine)) {
            if (innermost.empty() && std::regex_search(line, frameLine)) {
                innermost = line;
            }
            block += line + "\n";
            continue;
        }
        if (std::regex_search(innermost, std::regex(R"((app|scene)/\w+\.cpp)"))) {
            ++ours;
            ADD_FAILURE() << block;
        }
        block.clear();
        innermost.clear();
    }
    EXPECT_EQ(ours, 0);
    EXPECT_NE(text.str().find("ERROR SUMMARY"), std::string::npos) << "no memcheck report";
}

} // namespace
