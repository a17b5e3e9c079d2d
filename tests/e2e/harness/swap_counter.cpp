#include "tests/e2e/harness/swap_counter.h"

#include <cstdlib>

std::vector<std::string> SwapCounter::launcher(const AlsoPreloaded &also) const
{
    std::string preload = std::string("LD_PRELOAD=") + ZERTHAVEL_SWAP_COUNTER;
    for (const std::string &library : also.libraries) {
        preload += " ";
        preload += library;
    }
    // What the test itself runs with is kept after ours, as the run script
    // does: the sanitizer build preloads Mesa's driver so that its leaks can
    // be named and suppressed.
    if (const char *inherited = std::getenv("LD_PRELOAD");
        inherited != nullptr && *inherited != '\0') {
        preload += " ";
        preload += inherited;
    }
    std::vector<std::string> words = {"env", preload, "ZERTHAVEL_SWAP_COUNTER=" + file_.path()};
    words.insert(words.end(), also.environment.begin(), also.environment.end());
    return words;
}

bool SwapCounter::waitForMoreFrames(ProgramProcess &program, std::uint64_t more,
                                    const Pace &pace) const
{
    const std::uint64_t wanted = frames() + more;
    for (std::uint64_t seen = frames(); seen < wanted; seen = frames()) {
        if (!pace.waitUntil([&] { return frames() != seen || !program.running(); },
                            std::chrono::seconds(120)) ||
            !program.running()) {
            return false;
        }
    }
    return true;
}
