// Preloaded into a GL program under measurement: counts glXSwapBuffers calls
// and notes when the first one happened, in a small file that the benchmark
// driver maps too, so frames are counted from outside the program.

#include <GL/glx.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Counter {
    std::atomic<std::uint64_t> swaps;
    std::atomic<std::int64_t> firstSwapNanoseconds; // CLOCK_MONOTONIC
};

Counter *mapCounter()
{
    const char *path = std::getenv("ZERTHAVEL_SWAP_COUNTER");
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDWR);
    if (fd < 0) {
        return nullptr;
    }
    void *memory = mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<Counter *>(memory);
}

std::int64_t now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

extern "C" void glXSwapBuffers(Display *display, GLXDrawable drawable)
{
    using Swap = void (*)(Display *, GLXDrawable);
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glXSwapBuffers"));
    static Counter *const counter = mapCounter();
    real(display, drawable);
    if (counter != nullptr) {
        std::int64_t unset = 0;
        counter->firstSwapNanoseconds.compare_exchange_strong(unset, now());
        counter->swaps.fetch_add(1, std::memory_order_relaxed);
    }
}
