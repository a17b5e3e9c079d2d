// Frames of the real program replayed from its trace with glretrace on two
// independent rasterisers of Mesa, llvmpipe and softpipe: they must agree
// with each other and with the lighting model at the visible face centres.

#include "tests/support/scene_model.h"
#include "tests/trace/api_trace.h"
#include "tests/trace/call_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>

namespace {

// One decoded snapshot. The pixels are packed as three bytes each with no padding between rows, so
// rgb holds width * height * 3 bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // top row first, as PNM has it

    // Takes y counted from the bottom, as GL window coordinates are, and flips it to the stored
    // row: in a picture 4 rows high, y = 0 reads row 3 and y = 3 reads row 0. The caller must keep
    // x below width and y below height, both from 0.
    [[nodiscard]] std::array<int, 3> at(int x, int yFromBottom) const
    {
        const unsigned char *p =
            &rgb[(static_cast<size_t>(height - 1 - yFromBottom) * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

// glretrace writes one binary PNM (P6, comments allowed) per snapshot.
std::vector<Picture> parsePnms(const std::string &data)
{
    std::vector<Picture> pictures;
    size_t i = 0;
    // Reads the next header word, leaving i just past it. The outer loop repeats because a comment
    // can be followed by more whitespace or by another comment. At the end of the data it returns
    // an empty string, which the "P6" check below takes as the end of the pictures.
    auto token = [&]() {
        for (;;) {
            while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i])) != 0) {
                ++i;
            }
            if (i < data.size() && data[i] == '#') {
                while (i < data.size() && data[i] != '\n') {
                    ++i;
                }
                continue;
            }
            break;
        }
        const size_t start = i;
        while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i])) == 0) {
            ++i;
        }
        return data.substr(start, i - start);
    };
    while (i < data.size()) {
        if (token() != "P6") {
            break;
        }
        Picture p;
        p.width = std::stoi(token());
        p.height = std::stoi(token());
        token(); // maximum value, 255
        ++i;     // the single whitespace before the pixels
        const size_t size = static_cast<size_t>(p.width) * p.height * 3;
        // A picture cut short is dropped and the complete ones before it are kept. The count then
        // falls short of the chosen frames, which SetUp reports.
        if (i + size > data.size()) {
            break;
        }
        p.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(i),
                     data.begin() + static_cast<std::ptrdiff_t>(i + size));
        i += size;
        pictures.push_back(std::move(p));
    }
    return pictures;
}

class FrameReplayTest : public ::testing::Test {
  protected:
    // Frames well after the start (the replay may draw the first one black)
    // with no size report before them: lights at z = 0.
    static constexpr int chosenFrames[] = {46, 121, 300};

    // Records once and replays once per rasteriser for all cases. Nothing is asserted here: each
    // early return or failed replay just leaves stream_ null or replays_ without pictures, and
    // SetUp turns that into a skip or a failure.
    static void SetUpTestSuite()
    {
        // The last entry is taken as the number of frames to record, so chosenFrames must stay in
        // ascending order, and SetUp's minimum of 300 must follow its last entry.
        recording_ = recordAndWalk(chosenFrames[std::size(chosenFrames) - 1]);
        stream_ = recording_.stream.get();
        if (stream_ == nullptr) {
            return;
        }
        // The comma-separated numbers of the calls to take snapshots at. At a frame's swap its
        // drawing is complete. Since calls are replayed in trace order and the frames ascend,
        // picture i of a replay belongs to chosenFrames[i].
        std::string callSet;
        for (int n : chosenFrames) {
            if (static_cast<size_t>(n) > stream_->frames.size()) {
                return;
            }
            callSet += (callSet.empty() ? "" : ",") +
                       std::to_string(stream_->frames[static_cast<size_t>(n) - 1].swapCall);
        }
        // The same trace is replayed twice, and only the environment selects the rasteriser.
        // Snapshots come back through standard output, which is what "-s -" asks for.
        for (const char *driver : {"llvmpipe", "softpipe"}) {
            int status = 0;
            const std::string output = runAndRead(
                {"glretrace", "-s", "-", "-S", callSet, recording_.run->traceFile()}, &status,
                {{"DISPLAY", recording_.run->display()},
                 {"LIBGL_ALWAYS_SOFTWARE", "1"},
                 {"GALLIUM_DRIVER", driver}});
            if (status == 0) {
                replays_[driver] = parsePnms(output);
            }
        }
    }

    // stream_ points into recording_, so it is cleared before its owner is released.
    static void TearDownTestSuite()
    {
        replays_.clear();
        stream_ = nullptr;
        recording_ = {};
    }

    // The order matters: an unreadable trace skips the case before the recording's other failures
    // can count, and stream_ is checked before it is dereferenced.
    void SetUp() override
    {
        if (!recording_.run->unreadableHere().empty()) {
            GTEST_SKIP() << recording_.run->unreadableHere();
        }
        ASSERT_EQ(recording_.run->problem(), "");
        ASSERT_NE(stream_, nullptr) << "the call stream could not be walked";
        ASSERT_GE(stream_->frames.size(), static_cast<size_t>(300));
        for (const char *driver : {"llvmpipe", "softpipe"}) {
            // Indexing the map creates an empty entry for a driver whose replay failed, so the
            // size compared is then 0.
            ASSERT_EQ(replays_[driver].size(), std::size(chosenFrames))
                << "glretrace on " << driver << " gave no snapshots";
        }
    }

    // Frames are numbered from 1 but stored from 0: frame 46 is element 45. SetUp has already made
    // sure that the largest chosen frame exists.
    static const Frame &frame(int n) { return stream_->frames[static_cast<size_t>(n) - 1]; }

    static WalkedRecording recording_;
    static const CallStream *stream_;
    static std::map<std::string, std::vector<Picture>> replays_;
};

WalkedRecording FrameReplayTest::recording_;
const CallStream *FrameReplayTest::stream_ = nullptr;
std::map<std::string, std::vector<Picture>> FrameReplayTest::replays_;

TEST_F(FrameReplayTest, TheTwoRasterisersAgree)
{
    for (size_t i = 0; i < std::size(chosenFrames); ++i) {
        const Picture &a = replays_["llvmpipe"][i];
        const Picture &b = replays_["softpipe"][i];
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        SceneView view;
        view.width = a.width;
        view.height = a.height;
        view.spinDegrees = frame(chosenFrames[i]).spinDegrees;
        int close = 0;
        int worst = 0;
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const auto p = a.at(x, y);
                const auto q = b.at(x, y);
                // The largest difference of the three channels: (10, 20, 30) against (12, 20, 25)
                // gives 5, too much to count as close but within the limit for worst.
                const int difference =
                    std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
                close += difference <= 2 ? 1 : 0;
                // Away from edges, where coverage rules may differ, the two
                // differ only in how they interpolate the corners' colours:
                // each may split a quad along its own diagonal, which moves
                // the shading inside a face by a few steps.
                if (robustHit(view, x, y).cube != -2) {
                    worst = std::max(worst, difference);
                }
            }
        }
        EXPECT_LE(worst, 16) << "frame " << chosenFrames[i];
        // This share counts the edge pixels too, which worst leaves out. At 700 by 500, at least
        // 339500 of the 350000 pixels must be close.
        EXPECT_GE(close, a.width * a.height * 97 / 100) << "frame " << chosenFrames[i];
    }
}

TEST_F(FrameReplayTest, FaceCentresMatchTheLightingModel)
{
    for (const char *driver : {"llvmpipe", "softpipe"}) {
        for (size_t i = 0; i < std::size(chosenFrames); ++i) {
            const Frame &f = frame(chosenFrames[i]);
            // A size report before the frame would put its lights 5 deeper, and the expected
            // colours would no longer apply.
            ASSERT_EQ(f.sizeReportsBefore, 0) << "frame " << f.number;
            const Picture &picture = replays_[driver][i];
            SceneView view;
            view.width = picture.width;
            view.height = picture.height;
            view.spinDegrees = f.spinDegrees;
            const auto centres = visibleFaceCentres(view, 0.0);
            // Without a minimum, a view with no visible centres would pass with nothing compared.
            EXPECT_GE(centres.size(), 2u);
            for (const FaceCentre &centre : centres) {
                const auto rgb = picture.at(centre.x, centre.y);
                EXPECT_TRUE(matchesEither(centre, rgb, 4))
                    << driver << ", frame " << f.number << ", cube " << centre.cube << " face "
                    << centre.face << " at (" << centre.x << ", " << centre.y << "): (" << rgb[0]
                    << ", " << rgb[1] << ", " << rgb[2] << ")";
            }
        }
    }
}

} // namespace
