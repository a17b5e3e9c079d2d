/*
 * Samples the program's memory from /proc while the preloaded probe holds it still after a
 * presented frame. Both sides share three counters in a mapped file: a read raises asked, waits
 * until held matches, reads, then sets released so that drawing goes on.
 */
#include "tests/soak/preloaded_probes.h"

#include "tests/support/proc_files.h"
#include "tests/support/waiting.h"

#include <cstring>
#include <sstream>
#include <utility>

namespace {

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
    // Fields start at -1, so a negative one was not found; a partial sample is refused.
    if (sample.anonymous < 0 || sample.shared < 0 || sample.file < 0) {
        return std::nullopt;
    }
    return sample;
}

} // namespace

std::ostream &operator<<(std::ostream &out, const MemorySample &sample)
{
    return out << sample.frames << " frames: RssAnon " << sample.anonymous << " kB, RssShmem "
               << sample.shared << " kB, RssFile " << sample.file << " kB";
}

AlsoPreloaded MemoryProbe::preload() const
{
    return {{ZERTHAVEL_MEMORY_PROBE}, {"ZERTHAVEL_MEMORY_PROBE=" + file_.path()}};
}

std::optional<MemorySample> MemoryProbe::read(ProgramProcess &program,
                                              const SwapCounter &counter) const
{
    Requests &requests = *file_;
    // A new number each time: after two answered reads asked becomes 3 while held is still 2.
    const std::uint64_t asked = requests.asked.load() + 1;
    requests.asked.store(asked);
    // The wait also ends when the program exits, so held is compared again.
    if (!waitUntil([&] { return requests.held.load() == asked || !program.running(); }, 120000) ||
        requests.held.load() != asked) {
        return std::nullopt;
    }
    std::optional<MemorySample> sample = readStatus(program.pid());
    if (sample) {
        sample->frames = counter.frames();
        sample->smaps = readProcFile("/proc/" + std::to_string(program.pid()) + "/smaps");
    }
    // Done even without a sample, or the program would stand still for about a minute.
    requests.released.store(asked);
    return sample;
}
