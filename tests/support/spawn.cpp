/*
 * Starts child processes and reaps them. spawnProcess and spawnFunction share start, which builds
 * the argument and environment arrays, forks, and has the child set up its streams, group, user
 * and tie to the parent before it runs the command or the function. A failed fork throws in the
 * parent; a failure in the child's setup or exec shows only in the exit status, which reap
 * fetches.
 */
#include "tests/support/spawn.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the child needs, built before the fork so that the child only
// makes system calls.
struct Prepared {
    // argv and envp point into the strings beside them, so neither list of strings may change once
    // its pointers are taken.
    std::vector<std::string> words;
    std::vector<char *> argv;
    std::vector<std::string> variables;
    std::vector<char *> envp;
};

void prepare(const SpawnOptions &options, Prepared &p)
{
    p.words = options.argv;
    for (std::string &word : p.words) {
        p.argv.push_back(word.data());
    }
    p.argv.push_back(nullptr);
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // An inherited A=1 is left out when a change names A; the loop below then adds A=2, or
        // nothing if the change has no value.
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto &change : options.environment) {
            replaced = replaced || change.first == name;
        }
        if (!replaced) {
            p.variables.push_back(entry);
        }
    }
    for (const auto &change : options.environment) {
        if (change.second) {
            p.variables.push_back(change.first + "=" + *change.second);
        }
    }
    for (std::string &variable : p.variables) {
        p.envp.push_back(variable.data());
    }
    p.envp.push_back(nullptr);
}

int openStream(const Stream &stream, int flags)
{
    if (stream.fd >= 0) {
        return stream.fd;
    }
    return open(stream.path.empty() ? "/dev/null" : stream.path.c_str(), flags, 0644);
}

// In the child, after fork: streams, group, user, the tie to the parent.
// False if any of it failed.
bool setUpChild(const SpawnOptions &options, pid_t parent)
{
    if (options.ownProcessGroup && setpgid(0, 0) != 0) {
        return false;
    }
    // Opened before the change of user, so files are created with the caller's rights.
    const int in = openStream(options.input, O_RDONLY);
    const int out = openStream(options.output, O_WRONLY | O_CREAT | O_TRUNC);
    const int err = openStream(options.error, O_WRONLY | O_CREAT | O_TRUNC);
    // The copies dup2 makes are not close-on-exec, so a Pipe's end given as a stream survives the
    // exec while its original closes.
    if (in < 0 || out < 0 || err < 0 || dup2(in, STDIN_FILENO) < 0 ||
        dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
        return false;
    }
    if (options.inheritedFd >= 0 && fcntl(options.inheritedFd, F_SETFD, 0) != 0) {
        return false;
    }
    // The user goes last: without root's rights the groups could no longer be changed.
    if (options.user && (setgroups(0, nullptr) != 0 || setgid(options.user->second) != 0 ||
                         setuid(options.user->first) != 0)) {
        _exit(126);
    }
    // After the change of user, which clears it. A parent that is already
    // gone is caught by the check after.
    if (options.endsWithParent &&
        (prctl(PR_SET_PDEATHSIG, options.parentDeathSignal) != 0 || getppid() != parent)) {
        _exit(127);
    }
    return true;
}

pid_t start(const SpawnOptions &options, const std::function<int()> *body)
{
    Prepared p;
    prepare(options, p);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        if (!setUpChild(options, parent)) {
            // _exit, unlike exit, does not run the parent's exit handlers or flush its buffered
            // output a second time.
            _exit(127);
        }
        if (body != nullptr) {
            environ = p.envp.data();
            _exit((*body)());
        }
        // Looks the command up in the test's own PATH, not one set in envp, and returns only on
        // failure.
        execvpe(p.argv[0], p.argv.data(), p.envp.data());
        _exit(127);
    }
    // Both sides set the group, so that it exists before any kill names it.
    if (options.ownProcessGroup) {
        // The result is not checked: after the child's exec this fails, but by then the child has
        // set the group itself.
        setpgid(pid, pid);
    }
    return pid;
}

} // namespace

Pipe::Pipe()
{
    if (pipe2(fds_, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe failed: ") + std::strerror(errno));
    }
}

Pipe::~Pipe()
{
    closeEnd(0);
    closeEnd(1);
}

void Pipe::closeEnd(int end)
{
    if (fds_[end] >= 0) {
        close(fds_[end]);
        // -1 marks an end as closed or taken, so a later close, the destructor's included, cannot
        // hit a reused number.
        fds_[end] = -1;
    }
}

int Pipe::takeWriteEnd()
{
    const int fd = fds_[1];
    fds_[1] = -1;
    return fd;
}

pid_t spawnProcess(const SpawnOptions &options)
{
    if (options.argv.empty()) {
        throw std::logic_error("no command to start");
    }
    return start(options, nullptr);
}

pid_t spawnFunction(const SpawnOptions &options, const std::function<int()> &body)
{
    return start(options, &body);
}

int reap(pid_t pid)
{
    int status = 0;
    pid_t done = 0;
    // A signal handler can interrupt the wait, which is then taken up again. An exit with 127
    // comes back as 127 * 256 = 32512.
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return done == pid ? status : -1;
}
