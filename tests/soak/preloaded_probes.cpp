/*
 * Passes requests and counts between the soak tests and the libraries preloaded into the program,
 * through files both sides map. The launcher's words put the libraries and the files' paths into
 * the program's environment. A memory read then raises a request number, waits for the program to
 * echo it from its next buffer swap, reads /proc while it is held there, and releases it.
 */
#include "tests/soak/preloaded_probes.h"

#include "tests/support/proc_files.h"
#include "tests/support/waiting.h"

#include <cstring>
#include <sstream>
#include <utility>

namespace {

// A line such as "RssAnon:  5120 kB" gives 5120, as stol skips the blanks and stops at the unit. A
// field whose line is missing keeps its -1, and the whole sample is then refused.
std::optional<MemorySample> readStatus(pid_t pid)
{
    std::istringstream status(readProcFile("/proc/" + std::to_string(pid) + "/status"));
    MemorySample sample;
    const std::pair<const char *, long *> fields[] = {
        {"RssAnon:", &sample.anonymous}, {"RssShmem:", &sample.shared}, {"RssFile:", &sample.file}};
    for (std::string line; std::getline(status, line);) {
        for (const auto &[name, value] : fields) {
            if (line.rfind(name, 0) == 0) {
                *value = std::stol(line.substr(std::strlen(name)));
            }
        }
    }
    if (sample.anonymous < 0 || sample.shared < 0 || sample.file < 0) {
        return std::nullopt;
    }
    return sample;
}

} // namespace

std::vector<std::string> SwapCounter::launcher(const std::vector<std::string> &alsoPreload,
                                               const std::vector<std::string> &environment) const
{
    std::string preload = std::string("LD_PRELOAD=") + ZERTHAVEL_SWAP_COUNTER;
    for (const std::string &library : alsoPreload) {
        preload += " " + library;
    }
    std::vector<std::string> words = {"env", preload, "ZERTHAVEL_SWAP_COUNTER=" + file_.path()};
    words.insert(words.end(), environment.begin(), environment.end());
    return words;
}

bool SwapCounter::waitForMoreFrames(ProgramProcess &program, std::uint64_t more) const
{
    const std::uint64_t wanted = frames() + more;
    // The limit starts anew whenever the count moves, so it bounds a standstill and not the whole
    // wait.
    for (std::uint64_t seen = frames(); seen < wanted; seen = frames()) {
        if (!waitUntil([&] { return frames() != seen || !program.running(); }, 120000) ||
            !program.running()) {
            return false;
        }
    }
    return true;
}

std::ostream &operator<<(std::ostream &out, const MemorySample &sample)
{
    return out << sample.frames << " frames: RssAnon " << sample.anonymous << " kB, RssShmem "
               << sample.shared << " kB, RssFile " << sample.file << " kB";
}

std::vector<std::string> MemoryProbe::preload()
{
    return {ZERTHAVEL_MEMORY_PROBE};
}

std::vector<std::string> MemoryProbe::environment() const
{
    return {"ZERTHAVEL_MEMORY_PROBE=" + file_.path()};
}

std::optional<MemorySample> MemoryProbe::read(ProgramProcess &program,
                                              const SwapCounter &counter) const
{
    Requests &requests = *file_;
    // A number not yet held is what makes the probe stop: the first read asks for 1 while held is
    // still 0.
    const std::uint64_t asked = requests.asked.load() + 1;
    requests.asked.store(asked);
    if (!waitUntil([&] { return requests.held.load() == asked || !program.running(); }, 120000) ||
        requests.held.load() != asked) {
        return std::nullopt;
    }
    std::optional<MemorySample> sample = readStatus(program.pid());
    if (sample) {
        sample->frames = counter.frames();
        sample->smaps = readProcFile("/proc/" + std::to_string(program.pid()) + "/smaps");
    }
    // Released even when the status could not be read, or the program would sit out the probe's
    // own limit.
    requests.released.store(asked);
    return sample;
}
