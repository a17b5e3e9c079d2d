#pragma once

// What the soak tests learn from inside the real program through libraries
// preloaded into it, each sharing a small file with the test: how many
// frames it has presented, and how much memory it holds.

#include "tests/e2e/harness/program_process.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// A small file that the test and a preloaded library both map, holding the
// Layout, zeroed; its path goes to the program in its environment.
template <typename Layout> class SharedFile {
  public:
    SharedFile()
    {
        char pattern[] = "/tmp/zerthavel-shared-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) {
            return;
        }
        path_ = pattern;
        if (ftruncate(fd, sizeof(Layout)) == 0) {
            void *memory = mmap(nullptr, sizeof(Layout), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            shared_ = memory == MAP_FAILED ? nullptr : static_cast<Layout *>(memory);
        }
        close(fd);
    }
    ~SharedFile()
    {
        if (shared_ != nullptr) {
            munmap(shared_, sizeof(Layout));
        }
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove(path_, error);
        }
    }
    SharedFile(const SharedFile &) = delete;
    SharedFile &operator=(const SharedFile &) = delete;

    bool ready() const { return shared_ != nullptr; }
    const std::string &path() const { return path_; }
    Layout &operator*() const { return *shared_; }

  private:
    std::string path_;
    Layout *shared_ = nullptr;
};

// Counts the program's presented frames from outside it: the benchmark's
// preloaded glXSwapBuffers counter. The long runs are measured in frames,
// so a slow machine runs them longer rather than shorter.
class SwapCounter {
  public:
    bool ready() const { return file_.ready(); }
    // Put in front of the program (and of any launcher of its own), with
    // other libraries to preload into it and their environment, if any.
    std::vector<std::string> launcher(const std::vector<std::string> &alsoPreload = {},
                                      const std::vector<std::string> &environment = {}) const;
    std::uint64_t frames() const { return (*file_).swaps.load(); }
    // Waits for that many more frames; false if the program stops drawing
    // (the limit only ends a run that no longer moves).
    bool waitForMoreFrames(ProgramProcess &program, std::uint64_t more) const;

  private:
    // The layout the preloaded counter writes.
    struct Shared {
        std::atomic<std::uint64_t> swaps;
        std::atomic<std::int64_t> firstSwapNanoseconds;
    };
    SharedFile<Shared> file_;
};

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
    long held() const { return anonymous + shared; }
};

std::ostream &operator<<(std::ostream &out, const MemorySample &sample);

// Reads the program's memory through the preloaded probe (memory_probe.cpp):
// right after a frame is presented, with the C library's free heap pages
// handed back, and the program held still while the test reads, so that a
// sample shows the memory in use rather than where the heap's high-water
// mark stood.
class MemoryProbe {
  public:
    bool ready() const { return file_.ready(); }
    // What to pass to SwapCounter::launcher.
    static std::vector<std::string> preload();
    std::vector<std::string> environment() const;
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
