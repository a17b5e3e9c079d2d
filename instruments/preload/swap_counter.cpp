// Preloaded into a GL program under measurement: counts glXSwapBuffers calls
// and notes when the first one happened, in a small file that the benchmark
// and the tests map too, so frames are counted from outside the program.

#include "instruments/preload/shared_state.h"

#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <dlfcn.h>

namespace {

struct Counter {
    std::atomic<std::uint64_t> swaps;
    std::atomic<std::int64_t> firstSwapNanoseconds; // CLOCK_MONOTONIC
};

std::int64_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

// The parameters are named as glx.h names them.
extern "C" void glXSwapBuffers(Display *dpy, GLXDrawable drawable)
{
    using Swap = void (*)(Display *, GLXDrawable);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static auto *const counter = mapSharedState<Counter>("ZERTHAVEL_SWAP_COUNTER");
    real(dpy, drawable);
    if (counter != nullptr) {
        std::int64_t unset = 0;
        counter->firstSwapNanoseconds.compare_exchange_strong(unset, now());
        counter->swaps.fetch_add(1, std::memory_order_relaxed);
    }
}
