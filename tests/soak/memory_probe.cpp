// Preloaded into the program so that the soak test can read what memory it
// still holds: when the test asks (through a small file both map), the next
// glutSwapBuffers, once the frame is presented, hands the C library's free
// heap pages back to the system and holds the program still until the test
// has read /proc. Mesa's blocks come and go every frame, and it replaces
// buffers of 0.5 and 1 MB every few hundred frames; without the trim the
// heap's resident size shows where its high-water mark stood, which depends
// on how the driver's threads were scheduled, rather than what is in use.

#include "instruments/preload/shared_state.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>
#include <malloc.h>

namespace {

// The layout the test maps too.
struct Requests {
    std::atomic<std::uint64_t> asked;    // by the test
    std::atomic<std::uint64_t> held;     // by the program: trimmed and still
    std::atomic<std::uint64_t> released; // by the test, once it has read
};

void holdStillUntilRead(Requests &requests)
{
    const std::uint64_t asked = requests.asked.load();
    if (asked == requests.held.load()) {
        return;
    }
    malloc_trim(0);
    requests.held.store(asked);
    // A test that is gone never releases it: after a minute it draws on.
    const timespec pause{0, 1000000};
    for (int waited = 0; requests.released.load() != asked && waited < 60000; ++waited) {
        nanosleep(&pause, nullptr);
    }
}

} // namespace

extern "C" void glutSwapBuffers()
{
    using Swap = void (*)();
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    static auto *const requests = mapSharedState<Requests>("ZERTHAVEL_MEMORY_PROBE");
    real();
    if (requests != nullptr) {
        holdStillUntilRead(*requests);
    }
}
