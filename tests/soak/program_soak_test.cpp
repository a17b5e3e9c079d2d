// Long and rough runs of the real program: a storm of keys and resizes, a
// long run whose memory must stay flat (and one with a leak, which must
// not), and a run under valgrind's memcheck.
// Labelled soak; built only with ZERTHAVEL_SOAK_TESTS (the soak preset).

#include "tests/e2e/harness/e2e_test.h"
#include "tests/e2e/harness/picture_match.h"
#include "tests/soak/preloaded_probes.h"
#include "tests/support/waiting.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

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
    // The program works through the whole storm first, which its start-up
    // says nothing of: this wait keeps its own limit, unpaced.
    s.press(XK_Down);
    ASSERT_TRUE(waitUntil([&] {
        const XWindowGeometry g = s.geometry();
        return g.width == 700 && g.height == 500;
    }));
    const PictureMatch match = s.waitForScene();
    EXPECT_GT(match.agreement, 0.995) << "best agreement " << match.agreement;
    s.press(XK_Escape);
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));
}

// A long run of the program on a bare server, with the libraries to preload
// into it besides the frame counter and the memory probe, sampled three
// times: at 2,000 frames, past start-up; at 27,000; at 52,000. Each sample
// is the median, by memory held, of reads at three frames in a row. Fewer
// samples if the program stopped drawing. Each sample's smaps is kept in
// the artifact directory.
std::vector<MemorySample> sampleALongRun(std::unique_ptr<ProgramSession> &session,
                                         const std::vector<std::string> &alsoPreload = {})
{
    MemoryProbe probe;
    if (!probe.ready()) {
        ADD_FAILURE() << "no file to share with the program";
        return {};
    }
    AlsoPreloaded preload = probe.preload();
    preload.libraries.insert(preload.libraries.end(), alsoPreload.begin(), alsoPreload.end());
    session = std::make_unique<ProgramSession>(Desktop::bareServer, std::vector<std::string>{},
                                               std::vector<std::string>{}, preload);
    ProgramSession &s = *session;
    if (s.window() == 0 || s.swapCounter() == nullptr) {
        ADD_FAILURE() << "no window, or no count of its frames";
        return {};
    }
    const SwapCounter &counter = *s.swapCounter();
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string smapsBase =
        artifactBase(std::string(test->test_suite_name()) + "." + test->name());
    std::vector<MemorySample> samples;
    for (const std::uint64_t frames : {2000, 25000, 25000}) {
        if (!counter.waitForMoreFrames(s.program(), frames)) {
            return samples;
        }
        std::vector<MemorySample> reads;
        for (int read = 0; read < 3; ++read) {
            std::optional<MemorySample> sample = probe.read(s.program(), counter);
            if (!sample || !counter.waitForMoreFrames(s.program(), 1)) {
                return samples;
            }
            reads.push_back(*sample);
        }
        std::sort(reads.begin(), reads.end(),
                  [](const MemorySample &a, const MemorySample &b) { return a.held() < b.held(); });
        samples.push_back(reads[1]);
        std::ofstream(smapsBase + "-smaps-" + std::to_string(samples.size()) + ".txt")
            << samples.back().smaps;
    }
    return samples;
}

// The most that the memory held may grow from the second sample to the
// third and still count as flat. Held still with its free heap pages handed
// back, the program measured the same to within 4 kB from 2,000 frames to
// 52,000, alone and with two soak runs beside it on 2 cores. 128 kB leaves
// 32 pages for a driver thread to touch anew, and is about what a leak of
// 5 bytes a frame grows in 25,000 frames; malloc's smallest block, 32
// bytes a frame, grows 780 kB.
constexpr long flatKilobytes = 128;
// And from the first sample to the third, whatever start-up still adds.
constexpr long wholeRunKilobytes = 1024;

// Why the samples of a long run do not show its memory flat; empty if they
// do. Start-up and the driver's settling are over by the second sample.
std::string whyNotFlat(const std::vector<MemorySample> &samples)
{
    if (samples.size() != 3) {
        return "stopped drawing after " + std::to_string(samples.size()) + " of 3 samples";
    }
    const long late = samples[2].held() - samples[1].held();
    const long whole = samples[2].held() - samples[0].held();
    if (late <= flatKilobytes && whole <= wholeRunKilobytes) {
        return {};
    }
    std::ostringstream why;
    why << "the memory held grew " << late << " kB from the second sample to the third (at most "
        << flatKilobytes << " kB counts as flat) and " << whole << " kB from the first (at most "
        << wholeRunKilobytes << " kB)";
    for (const MemorySample &sample : samples) {
        why << "\n  at " << sample;
    }
    return why.str();
}

TEST_F(EndToEndTest, MemoryStaysFlatOverALongRun)
{
    // The memory held, not the resident size: that wanders by half a
    // megabyte, in steps of the heap's high-water mark as Mesa renews its
    // buffers.
    const std::vector<MemorySample> samples = sampleALongRun(session_);
    EXPECT_EQ(whyNotFlat(samples), "");
    for (const MemorySample &sample : samples) {
        std::cout << "at " << sample << "\n";
    }
    ASSERT_NE(session_, nullptr);
    EXPECT_TRUE(session_->program().running());
}

// The check itself: with a leak of 16 bytes a frame preloaded into the
// program, it must say that the memory grew, and by at least the bytes
// kept.
TEST_F(EndToEndTest, MemoryCheckSeesALeakOfAFewBytesAFrame)
{
    const std::vector<MemorySample> samples = sampleALongRun(session_, {ZERTHAVEL_LEAK_PER_FRAME});
    ASSERT_EQ(samples.size(), 3u);
    for (const MemorySample &sample : samples) {
        std::cout << "at " << sample << "\n";
    }
    EXPECT_NE(whyNotFlat(samples), "");
    const std::uint64_t frames = samples[2].frames - samples[1].frames;
    EXPECT_GE(samples[2].held() - samples[1].held(), static_cast<long>(frames * 16 / 1024))
        << "over " << frames << " frames";
}

TEST_F(EndToEndTest, MemcheckFindsNothingInTheProgramsOwnCode)
{
    char logPattern[] = "/tmp/zerthavel-memcheck-XXXXXX";
    const int fd = mkstemp(logPattern);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string log = logPattern;
    const std::string suppressions = ZERTHAVEL_SOURCE_DIR "/tests/sanitizers/valgrind.supp";
    const std::vector<std::string> launcher = {"valgrind",
                                               "--tool=memcheck",
                                               "--num-callers=40",
                                               "--fullpath-after=",
                                               "--suppressions=" + suppressions,
                                               "--log-file=" + log};
    session_ =
        std::make_unique<ProgramSession>(Desktop::bareServer, std::vector<std::string>{}, launcher);
    ProgramSession &s = *session_;
    ASSERT_NE(s.window(), 0u);
    // A few hundred frames, through a resize and full screen and back.
    ASSERT_TRUE(s.waitForFrames(100));
    s.client().resize(s.window(), 400, 300);
    ASSERT_TRUE(s.waitForFrames(100));
    s.press(XK_Up);
    ASSERT_TRUE(s.waitForFrames(100));
    s.press(XK_Down);
    ASSERT_TRUE(s.waitForFrames(100));
    s.press(XK_Escape);
    EXPECT_TRUE(s.program().endsWithStatusZero(60s, "Esc"));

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
