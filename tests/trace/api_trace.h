#pragma once

// The real program run under apitrace on a private X server, and its call
// stream read back through `apitrace dump`.

#include "tests/e2e/harness/program_session.h"
#include "tests/support/run_command.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TracedCall {
    long number = 0;
    std::string name;
    std::vector<std::pair<std::string, std::string>> arguments; // name, value as dumped
    bool fake = false; // the tracer's own, not the program's
    std::string line;

    // The value of a named argument; empty if there is none.
    [[nodiscard]] std::string argument(const std::string &argumentName) const;
    // numbersIn() of a named argument's value.
    [[nodiscard]] std::vector<double> numbers(const std::string &argumentName) const;
};

// The numbers in a dumped value: "{1, -0.5, 3}" or "2.5"; symbols are skipped.
std::vector<double> numbersIn(const std::string &text);

// Parses the text that `apitrace dump --color=never` prints.
std::vector<TracedCall> parseTraceDump(const std::string &text);

// Waits until the trace holds at least this many more frames than when it
// was called; false if they never come (the program stopped drawing).
using FrameWait = std::function<bool(int frames)>;

// Records one run: the program starts and draws until the trace holds at
// least `frames` frames, `during` acts on its window (and may wait for
// frames itself), two more frames are recorded, and Esc ends it. Every wait
// is for frames in the trace, so a slow machine takes longer but records
// the same. The X server stays up, for replays, until the object goes.
class TracedRun {
  public:
    using Action = std::function<void(XClient &, XWindowId, const FrameWait &)>;
    explicit TracedRun(int frames, const Action &during = {});
    ~TracedRun();
    TracedRun(const TracedRun &) = delete;
    TracedRun &operator=(const TracedRun &) = delete;

    [[nodiscard]] const std::vector<TracedCall> &calls() const { return calls_; }
    [[nodiscard]] const std::string &traceFile() const { return traceFile_; }
    [[nodiscard]] const std::string &display() const { return session_->server().display(); }
    // What went wrong while recording; empty if nothing did.
    [[nodiscard]] const std::string &problem() const { return problem_; }
    // Why the cases cannot be had here, if they cannot: the trace the
    // tracer wrote is one its own reader rejects as malformed (so on s390x,
    // where the static libsnappy Debian's apitrace links in is built for the
    // wrong byte order), a fault of the tools' and not of the program, whose
    // calls cannot make a trace malformed. Empty otherwise; problem() holds
    // what failed either way.
    [[nodiscard]] const std::string &unreadableHere() const { return unreadable_; }

  private:
    // Frames the trace holds so far: the tracer writes each one out when it
    // is presented, so a trace still being recorded can be read.
    // *dumpStatus, if given, gets apitrace dump's exit status: not 0 when
    // the trace cannot be read.
    [[nodiscard]] int framesRecorded(int *dumpStatus = nullptr) const;
    // False, with waitFailure_ saying why, if the frames never come.
    bool waitForFrames(int frames);
    // Reads the trace once more for apitrace dump's complaint; sets
    // unreadable_ if the trace is malformed.
    void checkTraceIsReadable();

    std::string directory_;
    std::string traceFile_;
    std::vector<TracedCall> calls_;
    std::string problem_;
    std::string unreadable_;
    std::string waitFailure_;
    std::unique_ptr<ProgramSession> session_; // the program and its X server
};
