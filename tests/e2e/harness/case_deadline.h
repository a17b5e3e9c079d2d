#pragma once

// A give-up limit of the running case's own, shorter than ctest's timeout.
// ctest kills a case that outruns its timeout and keeps nothing of where it
// stood; this deadline comes first, prints a record of everything the case
// had running (its own threads, and what each part of the session that
// exists adds: the desktop's processes, what its X server holds, its log;
// the program's process), keeps it beside the case's other artifacts, and
// ends the case as failed.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CaseDeadline {
  public:
    // Watches the case from a thread of its own until the object goes.
    CaseDeadline(std::string caseName, std::string artifactBase, std::chrono::seconds limit);
    ~CaseDeadline();
    CaseDeadline(const CaseDeadline &) = delete;
    CaseDeadline &operator=(const CaseDeadline &) = delete;

  private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

// How much earlier than ctest's timeout a case gives up.
inline constexpr std::chrono::seconds deadlineMargin{20};

// The deadline of a case that ctest runs, which it is told the timeout of
// (ZERTHAVEL_CASE_TIMEOUT, in seconds): deadlineMargin before it. None for a
// case run by hand, with no timeout to beat.
std::unique_ptr<CaseDeadline> deadlineBeforeCtestTimeout(std::string caseName,
                                                         std::string artifactBase);

// A part of the record, while the part it describes exists. The function
// runs on the deadline's thread: it reads only what cannot change under it,
// or what its owner changes while holding lockRecord().
class RecordSection {
  public:
    RecordSection(std::string heading, std::function<std::string()> describe);
    ~RecordSection();
    RecordSection(const RecordSection &) = delete;
    RecordSection &operator=(const RecordSection &) = delete;

  private:
    long id_;
};

// Held while changing what a RecordSection reads, so that the record never
// sees it half changed.
std::unique_lock<std::mutex> lockRecord();

// Says on the case's output (stderr) that a file of its evidence was written, and
// what it holds: a failure in CI's log then names where to look.
void announceEvidence(const std::string &path, const std::string &holds);
