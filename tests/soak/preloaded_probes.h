#pragma once

// What the soak tests learn from inside the real program through a library
// preloaded into it beside the swap counter (swap_counter.h), sharing a
// small file with the test: how much memory it holds.

#include "tests/e2e/harness/program_process.h"
#include "tests/e2e/harness/swap_counter.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// What the program's memory holds at one point of a run, in kB, from
// /proc/PID/status.
struct MemorySample {
    std::uint64_t frames = 0;
    long anonymous = -1; // RssAnon: its heaps, stacks and other private memory
    long shared = -1;    // RssShmem: shared memory it holds, X's MIT-SHM images
    long file = -1;      // RssFile: pages of its program and libraries
    std::string smaps;   // each mapping's share, to tell which grew
    // What a leak grows. Library pages coming in from their files are not
    // one, however many.
    [[nodiscard]] long held() const { return anonymous + shared; }
};

std::ostream &operator<<(std::ostream &out, const MemorySample &sample);

// Reads the program's memory through the preloaded probe (memory_probe.cpp):
// right after a frame is presented, with the C library's free heap pages
// handed back, and the program held still while the test reads, so that a
// sample shows the memory in use rather than where the heap's high-water
// mark stood.
class MemoryProbe {
  public:
    [[nodiscard]] bool ready() const { return file_.ready(); }
    // What to preload beside the swap counter (further libraries, if any,
    // go after it).
    [[nodiscard]] AlsoPreloaded preload() const;
    // Nothing if the program stops drawing before it holds still.
    std::optional<MemorySample> read(ProgramProcess &program, const SwapCounter &counter) const;

  private:
    // The layout memory_probe.cpp maps.
    struct Requests {
        std::atomic<std::uint64_t> asked;
        std::atomic<std::uint64_t> held;
        std::atomic<std::uint64_t> released;
    };
    SharedFile<Requests> file_;
};
