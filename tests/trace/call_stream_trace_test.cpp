// The program's GL call stream, recorded by an independent tracer
// (apitrace) from the real binary, checked call by call.

#include "tests/support/scene_facts.h"
#include "tests/trace/api_trace.h"
#include "tests/trace/call_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>

#include <X11/Xlib.h>

namespace {

class CallStreamTest : public ::testing::Test {
  protected:
    // One recording serves every case that runs in this process; more than
    // a few frames, so that whole frames follow the first.
    static constexpr int recordedFrames = 30;
    static void SetUpTestSuite() { recording_ = recordAndWalk(recordedFrames); }
    static void TearDownTestSuite() { recording_ = {}; }

    void SetUp() override
    {
        if (!recording_.run->unreadableHere().empty()) {
            GTEST_SKIP() << recording_.run->unreadableHere();
        }
        ASSERT_EQ(recording_.run->problem(), "");
        ASSERT_EQ(recording_.walkError, "") << "the call stream departs from the program's";
        run_ = recording_.run.get();
        stream_ = recording_.stream.get();
    }

    static WalkedRecording recording_;
    const TracedRun *run_ = nullptr;
    const CallStream *stream_ = nullptr;
};

WalkedRecording CallStreamTest::recording_;

TEST_F(CallStreamTest, EveryCallIsInItsPlace)
{
    // The walk accounts for every call of the program's: start-up, size
    // reports and whole frames, and nothing else.
    EXPECT_GE(stream_->frames.size(), static_cast<size_t>(recordedFrames));
    // The recording ends on Esc, which makes no GL call of its own: the
    // last of the program's calls is the last frame's swap.
    ASSERT_FALSE(stream_->frames.empty());
    EXPECT_EQ(stream_->lastProgramCall, stream_->frames.back().swapCall);
}

TEST_F(CallStreamTest, StartsWithTheOneTimeStateBeforeAnythingElse)
{
    const std::vector<std::string> expected = {"glClearColor", "glShadeModel", "glColorMaterial",
                                               "glEnable", "glEnable"};
    EXPECT_EQ(stream_->startUp, expected);
    // Before the first of them, only the toolkit's and the tracer's calls.
    for (const TracedCall &call : run_->calls()) {
        if (call.number >= stream_->firstProgramCall) {
            break;
        }
        EXPECT_TRUE(call.fake || call.name.rfind("glX", 0) == 0) << call.line;
    }
}

TEST_F(CallStreamTest, PixelFormatIsRgbDoubleBufferedWithDepthAndNothingMore)
{
    const TracedCall *choose = nullptr;
    for (const TracedCall &call : run_->calls()) {
        if (call.name == "glXChooseFBConfig") {
            choose = &call;
            break;
        }
    }
    ASSERT_NE(choose, nullptr);
    // attribList = {NAME, value, NAME, value, ..., 0}
    std::string list = choose->argument("attribList");
    for (char &c : list) {
        if (c == '{' || c == '}' || c == ',') {
            c = ' ';
        }
    }
    std::map<std::string, std::string> attributes;
    std::istringstream words(list);
    for (std::string name, value; words >> name && name != "0" && words >> value;) {
        attributes[name] = value;
    }
    for (const char *colour : {"GLX_RED_SIZE", "GLX_GREEN_SIZE", "GLX_BLUE_SIZE"}) {
        ASSERT_TRUE(attributes.count(colour)) << colour;
        EXPECT_GE(std::stoi(attributes[colour]), 1) << colour;
    }
    EXPECT_EQ(attributes["GLX_DOUBLEBUFFER"], "True");
    ASSERT_TRUE(attributes.count("GLX_DEPTH_SIZE"));
    EXPECT_GE(std::stoi(attributes["GLX_DEPTH_SIZE"]), 1);
    for (const char *unwanted :
         {"GLX_ALPHA_SIZE", "GLX_STENCIL_SIZE", "GLX_ACCUM_RED_SIZE", "GLX_ACCUM_GREEN_SIZE",
          "GLX_ACCUM_BLUE_SIZE", "GLX_ACCUM_ALPHA_SIZE", "GLX_SAMPLE_BUFFERS", "GLX_SAMPLES",
          "GLX_STEREO"}) {
        const auto found = attributes.find(unwanted);
        if (found != attributes.end()) {
            EXPECT_TRUE(found->second == "0" || found->second == "False")
                << unwanted << " = " << found->second;
        }
    }
    if (attributes.count("GLX_RENDER_TYPE") != 0) {
        EXPECT_EQ(attributes["GLX_RENDER_TYPE"], "GLX_RGBA_BIT");
    }
}

TEST_F(CallStreamTest, FirstSizeReportComesBeforeTheFirstFrame)
{
    ASSERT_FALSE(stream_->sizeReports.empty());
    const SizeReport &first = stream_->sizeReports.front();
    EXPECT_EQ(first.width, scene_facts::windowWidth);
    EXPECT_EQ(first.height, scene_facts::windowHeight);
    EXPECT_LT(first.viewportCall, stream_->frames.front().swapCall);
    EXPECT_EQ(stream_->frames.front().sizeReportsBefore, 1);
    EXPECT_TRUE(matricesNear(first.projection, perspectiveMatrix(90.0, 1.4f, 0.01, 200.0)));
}

TEST_F(CallStreamTest, FrameNTurnsTheCubesByNMinusOneDegreesModulo360)
{
    for (const Frame &f : stream_->frames) {
        ASSERT_EQ(f.spinDegrees, std::fmod((f.number - 1) * scene_facts::degreesPerFrame, 360.0))
            << "frame " << f.number;
    }
}

TEST_F(CallStreamTest, LightsSitFiveDeeperOnlyInTheFrameAfterASizeReport)
{
    ASSERT_GE(stream_->frames.size(), 2u);
    for (const Frame &f : stream_->frames) {
        const double z = -5.0 * f.sizeReportsBefore;
        using scene_facts::light0Place;
        using scene_facts::light1Place;
        const std::array<double, 4> light0 = {light0Place[0], light0Place[1], light0Place[2] + z,
                                              light0Place[3]};
        const std::array<double, 4> light1 = {light1Place[0], light1Place[1], light1Place[2] + z,
                                              light1Place[3]};
        for (int i = 0; i < 4; ++i) {
            ASSERT_NEAR(f.light0Eye[i], light0[i], 1e-6) << "frame " << f.number;
            ASSERT_NEAR(f.light1Eye[i], light1[i], 1e-6) << "frame " << f.number;
        }
    }
    EXPECT_EQ(stream_->frames[0].light0Eye[2], -5.0);
    EXPECT_EQ(stream_->frames[1].light0Eye[2], 0.0);
}

TEST_F(CallStreamTest, MakesNoneOfTheCallsItNeverMakes)
{
    const std::set<std::string> never = {
        "glDepthFunc",  "glClearDepth",    "glCullFace",      "glFrontFace",
        "glDisable",    "glNewList",       "glCallList",      "glCallLists",
        "glGenLists",   "glVertexPointer", "glNormalPointer", "glEnableClientState",
        "glDrawArrays", "glDrawElements",  "glGenBuffers",    "glBindBuffer",
        "glBufferData", "glGetError",      "glLightModeli",   "glLightModelf",
        "glLightf",     "glLighti",        "glPolygonMode",   "glScalef",
        "glScaled",     "glLoadMatrixf",   "glLoadMatrixd",   "glFinish"};
    for (const TracedCall &call : run_->calls()) {
        EXPECT_EQ(never.count(call.name), 0u) << call.line;
    }
}

// A burst of resizes delivered together: the frame after it has its lights
// 5 deeper per size report, the next frame none.
TEST(ResizedCallStreamTest, LightsFollowEachBurstOfSizeReports)
{
    const WalkedRecording recording =
        recordAndWalk(2, [](XClient &client, XWindowId window, const FrameWait &waitForFrames) {
            for (int burst = 1; burst <= 3; ++burst) {
                // One flush for the whole burst, so that its reports reach
                // the program together.
                for (int i = 0; i < burst; ++i) {
                    XResizeWindow(client.display(), window,
                                  static_cast<unsigned>(600 - 40 * i - 5 * burst),
                                  static_cast<unsigned>(400 + 30 * i));
                }
                XSync(client.display(), False);
                // Frames in between keep the bursts apart.
                ASSERT_TRUE(waitForFrames(2)) << "no frames after burst " << burst;
            }
        });
    if (!recording.run->unreadableHere().empty()) {
        GTEST_SKIP() << recording.run->unreadableHere();
    }
    ASSERT_EQ(recording.run->problem(), "");
    ASSERT_EQ(recording.walkError, "");
    const CallStream &stream = *recording.stream;
    int mostReports = 0;
    for (const Frame &f : stream.frames) {
        mostReports = std::max(mostReports, f.sizeReportsBefore);
        ASSERT_NEAR(f.light0Eye[2], -5.0 * f.sizeReportsBefore, 1e-6) << "frame " << f.number;
        ASSERT_NEAR(f.light1Eye[2], -5.0 * f.sizeReportsBefore, 1e-6) << "frame " << f.number;
    }
    EXPECT_GT(stream.sizeReports.size(), 3u);
    EXPECT_GE(mostReports, 2) << "no burst reached the program between two frames";
    // The last report's shape is the one every later frame is drawn in.
    const SizeReport &last = stream.sizeReports.back();
    EXPECT_TRUE(matricesNear(
        last.projection,
        perspectiveMatrix(90.0, static_cast<float>(static_cast<double>(last.width) / last.height),
                          0.01, 200.0)));
}

} // namespace
