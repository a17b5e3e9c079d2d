#pragma once

// The program's frames counted from outside it: preload/swap_counter.cpp,
// preloaded into the program, counts its glXSwapBuffers calls in a small file
// that the test maps too. A frame counted is a frame the program's loop went
// round to draw, whatever the picture shows.

#include "tests/e2e/harness/program_process.h"
#include "tests/support/pace.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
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

    [[nodiscard]] bool ready() const { return shared_ != nullptr; }
    [[nodiscard]] const std::string &path() const { return path_; }
    Layout &operator*() const { return *shared_; }

  private:
    std::string path_;
    Layout *shared_ = nullptr;
};

// Libraries to preload into the program beside the swap counter, and what
// they read from the environment (NAME=VALUE words).
struct AlsoPreloaded {
    std::vector<std::string> libraries;
    std::vector<std::string> environment;
};

class SwapCounter {
  public:
    [[nodiscard]] bool ready() const { return file_.ready(); }
    // Put in front of the program (and of any launcher of its own).
    [[nodiscard]] std::vector<std::string> launcher(const AlsoPreloaded &also = {}) const;
    [[nodiscard]] std::uint64_t frames() const { return (*file_).swaps.load(); }
    // Waits for that many more frames; false if the program ends or stops
    // drawing (the limit, paced if a pace is given, only ends a run that
    // no longer moves).
    bool waitForMoreFrames(ProgramProcess &program, std::uint64_t more,
                           const Pace &pace = Pace()) const;

  private:
    // The layout the preloaded counter writes.
    struct Shared {
        std::atomic<std::uint64_t> swaps;
        std::atomic<std::int64_t> firstSwapNanoseconds;
    };
    SharedFile<Shared> file_;
};
