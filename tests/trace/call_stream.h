#pragma once

// Walks a traced call stream through the program's start-up, size reports
// and frames, in the exact order the program must make its calls, keeping a
// model of GL's matrices on the way: GLU's expanded calls are judged by the
// matrices they leave, every other call by its exact arguments.

#include "tests/support/matrix_math.h"
#include "tests/trace/api_trace.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct StreamMismatch : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct SizeReport {
    long viewportCall = 0;
    int width = 0;
    int height = 0; // as given to the viewport
    Matrix projection{};
};

struct Frame {
    int number = 0; // from 1
    long swapCall = 0;
    int sizeReportsBefore = 0; // since the previous frame, or since start
    double spinDegrees = 0.0;  // given to both rotations
    std::array<double, 4> light0Eye{};
    std::array<double, 4> light1Eye{};
};

struct CallStream {
    long firstProgramCall = 0;
    long lastProgramCall = 0;
    std::vector<std::string> startUp; // the first program calls, by name
    std::vector<SizeReport> sizeReports;
    std::vector<Frame> frames;
};

// Throws StreamMismatch naming the first call that is out of place.
CallStream walkCallStream(const std::vector<TracedCall> &calls);

// A recording of the real program with its call stream walked. walkError
// says where the stream departs from the program's, if it does; stream is
// set only when it does not.
struct WalkedRecording {
    std::unique_ptr<TracedRun> run;
    std::unique_ptr<CallStream> stream;
    std::string walkError;
};
WalkedRecording recordAndWalk(int frames, const TracedRun::Action &during = {});
