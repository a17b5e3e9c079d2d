#pragma once

// The one way the tests start a process: argv with no shell in between, the
// environment it gets on top of the test's own (which the test process
// itself never changes), where its standard streams go, and whether it
// leads a process group of its own or runs as another user.
//
// By default a child ends with the test process, however that ends (a
// crash, ctest's timeout, Ctrl-C, kill -9): the kernel sends it SIGKILL when
// its parent goes (the thread that started it, in fact: the tests start
// processes from their main thread). Processes it starts in turn are not covered by that;
// ProcessGroup covers a whole tree.

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Variables to set, or with no value to remove, in a child's environment.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Where a standard stream of the child comes from or goes.
struct Stream {
    static Stream null() { return {}; }
    static Stream file(std::string path) { return {std::move(path), -1}; } // written: truncated
    static Stream descriptor(int fd) { return {{}, fd}; }
    std::string path; // both empty: /dev/null
    int fd = -1;
};

struct SpawnOptions {
    std::vector<std::string> argv; // looked up in PATH
    Environment environment;
    Stream input = Stream::null();
    Stream output = Stream::null();
    Stream error = Stream::null();
    // A descriptor the child keeps under the same number across exec.
    int inheritedFd = -1;
    bool ownProcessGroup = false;
    // Whom the child runs as; the caller's own user if not set.
    std::optional<std::pair<uid_t, gid_t>> user;
    bool endsWithParent = true;
    // The signal it then gets: SIGTERM lets a server tidy up (an X server
    // removes its lock file and socket).
    int parentDeathSignal = SIGKILL;
};

// A pipe whose ends close when it goes, unless taken; both are closed on
// exec, so a child gets only the end it is given.
class Pipe {
  public:
    Pipe();
    ~Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    [[nodiscard]] int readEnd() const { return fds_[0]; }
    [[nodiscard]] int writeEnd() const { return fds_[1]; }
    void closeReadEnd() { closeEnd(0); }
    void closeWriteEnd() { closeEnd(1); }
    // The end is the caller's to close from now on.
    int takeWriteEnd();

  private:
    void closeEnd(int end);
    int fds_[2] = {-1, -1};
};

// Starts the process and returns its pid; throws if it cannot fork. A
// command that cannot be run exits 127 (126 if the user cannot be taken).
pid_t spawnProcess(const SpawnOptions &options);
// The same, with the child running the function instead of a command; its
// result is the exit status. For what a test must do as another user.
pid_t spawnFunction(const SpawnOptions &options, const std::function<int()> &body);

// Reaps an ended child, waiting for it if needed; the status as waitpid
// gives it, or -1 if the pid is no child.
int reap(pid_t pid);
