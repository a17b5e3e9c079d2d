#pragma once

// The state a preloaded library shares with whoever watches the program: a
// file that the watcher made, at least as large as State, named by an
// environment variable, mapped shared. Null when the variable is unset or
// the file cannot be mapped: the program then runs as if unwatched.

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

template <typename State> State *mapSharedState(const char *variable)
{
    const char *path = std::getenv(variable);
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDWR);
    if (fd < 0) {
        return nullptr;
    }
    void *memory = mmap(nullptr, sizeof(State), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<State *>(memory);
}
