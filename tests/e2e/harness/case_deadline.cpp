#include "tests/e2e/harness/case_deadline.h"

#include "tests/support/process_group.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

struct Sections {
    std::mutex lock;
    long next = 0;
    std::map<long, std::pair<std::string, std::function<std::string()>>> byId;
};

Sections &sections()
{
    static Sections all;
    return all;
}

} // namespace

// The thread holds a bare pointer to this, which stays valid because the destructor joins before
// watch_ is released.
struct CaseDeadline::Watch {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

CaseDeadline::CaseDeadline(std::string caseName, std::string artifactBase,
                           std::chrono::seconds limit)
    : watch_(std::make_unique<Watch>())
{
    watch_->thread = std::thread([watch = watch_.get(), caseName = std::move(caseName),
                                  artifactBase = std::move(artifactBase), limit] {
        std::unique_lock<std::mutex> waiting(watch->lock);
        if (watch->ended.wait_for(waiting, limit, [watch] { return watch->done; })) {
            return;
        }
        // Each part is printed as soon as it is known: a part that cannot
        // be read (an X server that no longer answers) holds up only what
        // comes after it.
        std::ofstream kept(artifactBase + ".txt");
        const auto say = [&kept](const std::string &text) {
            std::cerr << text << std::flush;
            kept << text << std::flush;
        };
        std::cout << std::flush;
        say(caseName + ": still running after its limit of " + std::to_string(limit.count()) +
            " s; where it stood:\n--- the case's own process ---\n" + describeProcess(getpid()));
        {
            // The parts are held still meanwhile; the case ends right after,
            // and the processes it started go with it.
            const auto held = lockRecord();
            for (const auto &[id, section] : sections().byId) {
                say("--- " + section.first + " ---\n");
                try {
                    say(section.second());
                } catch (const std::exception &error) {
                    say(std::string("(could not be read: ") + error.what() + ")\n");
                }
            }
        }
        announceEvidence(artifactBase + ".txt", "where the case stood when it ran out of time");
        say("[  FAILED  ] " + caseName + " (ran out of time)\n");
        std::_Exit(1);
    });
}

CaseDeadline::~CaseDeadline()
{
    {
        const std::lock_guard<std::mutex> held(watch_->lock);
        watch_->done = true;
    }
    // The lock is released by now: the thread must take it again to leave its wait, so joining
    // under it would never return.
    watch_->ended.notify_one();
    watch_->thread.join();
}

std::unique_ptr<CaseDeadline> deadlineBeforeCtestTimeout(std::string caseName,
                                                         std::string artifactBase)
{
    const char *timeout = std::getenv("ZERTHAVEL_CASE_TIMEOUT");
    if (timeout == nullptr || *timeout == '\0') {
        return nullptr;
    }
    // The margin makes the limit run out before ctest's own timeout, leaving time for the report.
    return std::make_unique<CaseDeadline>(std::move(caseName), std::move(artifactBase),
                                          std::chrono::seconds(std::strtol(timeout, nullptr, 10)) -
                                              deadlineMargin);
}

RecordSection::RecordSection(std::string heading, std::function<std::string()> describe)
{
    const auto held = lockRecord();
    id_ = sections().next++;
    sections().byId.emplace(id_, std::make_pair(std::move(heading), std::move(describe)));
}

RecordSection::~RecordSection()
{
    // Waits for a report in progress, so a section cannot vanish while it is being described.
    const auto held = lockRecord();
    sections().byId.erase(id_);
}

std::unique_lock<std::mutex> lockRecord()
{
    return std::unique_lock<std::mutex>(sections().lock);
}

void announceEvidence(const std::string &path, const std::string &holds)
{
    // Beside the deadline's record, which goes there too: a case's output
    // may be a file that its stdout and stderr write at offsets of their
    // own, and a line on stdout would land inside the record.
    std::cerr << "[ EVIDENCE ] " << path << ": " << holds << std::endl;
}
