/*
 * Runs a program under apitrace, waits on frames by counting the swaps in the growing trace file,
 * and turns the finished trace's text dump into a list of TracedCall. Constructing a TracedRun
 * does the whole recording in order: directory, session, first wait, the caller's action and a
 * second wait, Esc, dump, parse. A step that fails puts its reason in problem_ and returns early
 * with calls_ empty, so problem() has to be looked at before the calls.
 */
#include "tests/trace/api_trace.h"

#include "tests/e2e/harness/case_deadline.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// Splits "a = 1, b = {2, 3}, c = &{x = 1}" at top-level commas.
std::vector<std::string> splitTopLevel(const std::string &text)
{
    // Brackets and quotes are tracked so that only a comma at depth 0 outside a string ends a
    // part. "a = 1, b = {2, 3}" gives "a = 1" and " b = {2, 3}"; the space after the comma stays
    // in, and the caller trims it.
    std::vector<std::string> parts;
    int depth = 0;
    bool quoted = false;
    std::string current;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' && (i == 0 || text[i - 1] != '\\')) {
            quoted = !quoted;
        }
        if (!quoted) {
            if (c == '{' || c == '(' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ')' || c == ']') {
                --depth;
            } else if (c == ',' && depth == 0) {
                parts.push_back(current);
                current.clear();
                continue;
            }
        }
        current += c;
    }
    if (!current.empty()) {
        parts.push_back(current);
    }
    return parts;
}

std::string trim(const std::string &s)
{
    const size_t begin = s.find_first_not_of(' ');
    const size_t end = s.find_last_not_of(' ');
    return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

// The index of the parenthesis that closes the one at `open`.
size_t closingParenthesis(const std::string &line, size_t open)
{
    // The parenthesis at `open` raises depth to 1, and the one that brings it back to 0 is the
    // match: in "f(a = (1), b = 2) = 3" with open 1 the answer is 16, not the 8 of the inner pair.
    int depth = 0;
    bool quoted = false;
    for (size_t i = open; i < line.size(); ++i) {
        if (line[i] == '"' && line[i - 1] != '\\') {
            quoted = !quoted;
        }
        if (quoted) {
            continue;
        }
        if (line[i] == '(') {
            ++depth;
        } else if (line[i] == ')' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

} // namespace

std::string TracedCall::argument(const std::string &argumentName) const
{
    for (const auto &a : arguments) {
        if (a.first == argumentName) {
            return a.second;
        }
    }
    return {};
}

std::vector<double> numbersIn(const std::string &text)
{
    std::vector<double> values;
    std::string value = text;
    for (char &c : value) {
        if (c == '{' || c == '}' || c == ',') {
            c = ' ';
        }
    }
    const char *p = value.c_str();
    while (*p != '\0') {
        char *end = nullptr;
        const double v = std::strtod(p, &end);
        if (end != p) {
            values.push_back(v);
            p = end;
        } else {
            // strtod() leaves end at p when no number starts there; one step on keeps the loop
            // moving past trailing spaces and the like.
            ++p;
        }
    }
    return values;
}

std::vector<double> TracedCall::numbers(const std::string &argumentName) const
{
    return numbersIn(argument(argumentName));
}

std::vector<TracedCall> parseTraceDump(const std::string &text)
{
    std::vector<TracedCall> calls;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        // "<number> <name>(<arguments>)[ = <result>][ // fake]"
        char *afterNumber = nullptr;
        const long number = std::strtol(line.c_str(), &afterNumber, 10);
        if (afterNumber == line.c_str() || *afterNumber != ' ') {
            continue; // comments, blank lines, messages
        }
        const size_t nameStart = static_cast<size_t>(afterNumber - line.c_str()) + 1;
        const size_t open = line.find('(', nameStart);
        // A line without an opening parenthesis passes npos on, so the one test below covers it as
        // well as parentheses that never close.
        const size_t close = open == std::string::npos ? open : closingParenthesis(line, open);
        if (close == std::string::npos) {
            continue;
        }
        TracedCall call;
        call.number = number;
        call.name = line.substr(nameStart, open - nameStart);
        call.line = line;
        // Searched from the closing parenthesis on, so the same characters inside a string
        // argument do not mark the call as fake.
        call.fake = line.find("// fake", close) != std::string::npos;
        for (const std::string &part : splitTopLevel(line.substr(open + 1, close - open - 1))) {
            // The first " = " parts name from value, which keeps a structure whole: "c = &{x = 1}"
            // gives c and "&{x = 1}". A part without one is dropped.
            const size_t equals = part.find(" = ");
            if (equals != std::string::npos) {
                call.arguments.emplace_back(trim(part.substr(0, equals)),
                                            trim(part.substr(equals + 3)));
            }
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

int TracedRun::framesRecorded(int *dumpStatus) const
{
    int status = 0;
    const std::string swaps = runAndRead({"apitrace", "dump", "--color=never", "--call-nos=no",
                                          "--grep=^glXSwapBuffers$", traceFile_},
                                         &status);
    if (dumpStatus != nullptr) {
        *dumpStatus = status;
    }
    int frames = 0;
    // Counts in whatever text came back, whatever the exit status; a caller that must tell "no
    // frames yet" from a failed read has to look at dumpStatus.
    for (size_t at = swaps.find("glXSwapBuffers("); at != std::string::npos;
         at = swaps.find("glXSwapBuffers(", at + 1)) {
        ++frames;
    }
    return frames;
}

bool TracedRun::waitForFrames(int frames)
{
    // The target is a total for the trace: with 12 frames recorded and 2 asked for, the wait is
    // for 14. The numbers in waitFailure_ are such totals too.
    const int wanted = framesRecorded() + frames;
    // The limit only ends a run whose program has stopped drawing; a slow
    // machine gets there, later.
    constexpr int limitMs = 120000;
    bool gone = false;
    int recorded = 0;
    int dumpStatus = 0;
    const bool arrived = waitUntil(
        [&] {
            // Read before the count, so that once the program is seen to have ended, the count
            // that follows is its last.
            gone = !session_->program().running();
            recorded = framesRecorded(&dumpStatus);
            return gone || recorded >= wanted;
        },
        limitMs);
    // The wait also ends when the program does, so arrived alone is not success. A program that
    // has gone fails the wait even if it drew enough frames, since the steps after a wait need it
    // running.
    if (arrived && !gone) {
        return true;
    }
    // A program still drawing whose frames never show in the trace is the
    // tracer's or the reader's fault, not the program's.
    waitFailure_ = gone ? "the traced program stopped after " + std::to_string(recorded) +
                              " of the " + std::to_string(wanted) + " frames wanted"
                        : "the trace held " + std::to_string(recorded) + " of the " +
                              std::to_string(wanted) + " frames wanted after " +
                              std::to_string(limitMs / 1000) +
                              " s, the program still running (apitrace dump's exit status " +
                              std::to_string(dumpStatus) + ")";
    return false;
}

void TracedRun::checkTraceIsReadable()
{
    // apitrace dump's complaints alone (its dump is dropped): "error: unknown event N"
    // is its reader finding a byte where an event should start.
    int status = 0;
    // 2>&1 comes first and points standard error at the output being read; only then does standard
    // output go to /dev/null. In the other order both would be dropped. The path goes in as $1, so
    // the shell does not parse it as script.
    const std::string complaint = runAndRead(
        {"sh", "-c", "apitrace dump --color=never \"$1\" 2>&1 >/dev/null", "sh", traceFile_},
        &status);
    const auto at = complaint.find("error: unknown event");
    // Both signs are required. Any other failure of the dump leaves unreadable_ empty and shows
    // only in problem_, which the callers set before they come here.
    if (status != 0 && at != std::string::npos) {
        unreadable_ = "apitrace cannot read the trace it wrote on this architecture (apitrace "
                      "dump: " +
                      complaint.substr(at, complaint.find('\n', at) - at) +
                      "), so its call stream cannot be checked here";
    }
}

TracedRun::TracedRun(int frames, const Action &during)
{
    // Recording is where the program runs: a hang there says where it stood
    // before ctest's timeout (case_deadline.h).
    const auto *suite = ::testing::UnitTest::GetInstance()->current_test_suite();
    const std::string name = std::string(suite != nullptr ? suite->name() : "trace") + ".recording";
    const auto deadline = deadlineBeforeCtestTimeout(name, artifactBase(name));
    // mkdtemp() writes the chosen name over the Xs, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zerthavel-trace-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        // session_ is still null on this path, so problem() has to be checked before display(),
        // which dereferences it.
        problem_ = "cannot make a directory for the trace";
        return;
    }
    directory_ = pattern;
    traceFile_ = directory_ + "/zerthavel.trace";
    session_ = std::make_unique<ProgramSession>(
        Desktop::bareServer, std::vector<std::string>{},
        std::vector<std::string>{"apitrace", "trace", "-o", traceFile_});
    if (session_->window() == 0) {
        problem_ = "no window appeared under apitrace: " + session_->program().standardError();
        return;
    }
    if (!waitForFrames(frames)) {
        problem_ = "no " + std::to_string(frames) + " frames: " + waitFailure_ + ": " +
                   session_->program().standardError();
        checkTraceIsReadable();
        return;
    }
    if (during) {
        const FrameWait wait = [this](int more) { return waitForFrames(more); };
        during(session_->client(), session_->window(), wait);
        // What the action caused reaches the program before the next frame
        // but one at the latest.
        if (!waitForFrames(2)) {
            problem_ = "no frames after the action: " + waitFailure_;
            checkTraceIsReadable();
            return;
        }
    }
    session_->press(XK_Escape);
    // The full dump waits for the program's exit, so that it reads a trace nothing is being added
    // to.
    const ::testing::AssertionResult ended =
        session_->program().endsWithStatusZero(std::chrono::seconds(30), "Esc");
    if (!ended) {
        problem_ = std::string("the traced program did not end cleanly: ") + ended.message() +
                   ": " + session_->program().standardError();
        return;
    }
    int status = 0;
    // Unlike the dumps that count frames, this one keeps the call numbers: parseTraceDump() skips
    // lines that do not begin with one.
    const std::string dump = runAndRead({"apitrace", "dump", "--color=never", traceFile_}, &status);
    if (status != 0) {
        problem_ = "apitrace dump failed";
        checkTraceIsReadable();
        return;
    }
    calls_ = parseTraceDump(dump);
}

TracedRun::~TracedRun()
{
    // directory_ is empty if mkdtemp() failed, and there is nothing to remove. The error_code
    // overload keeps a failed removal from throwing out of the destructor.
    if (!directory_.empty()) {
        std::error_code error;
        std::filesystem::remove_all(directory_, error);
    }
}
