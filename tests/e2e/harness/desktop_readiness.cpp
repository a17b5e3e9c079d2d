/*
 * Finds out from outside the desktop's process when it can be used, by polling for a file, for a
 * connection to its X server and for a managed probe window. Two of the waits also end when the
 * desktop exits, so after each the code looks at the state itself to tell success from an exit or
 * a timeout. Nothing is kept between calls, and a step that does not succeed throws
 * std::runtime_error.
 */
#include "tests/e2e/harness/desktop_readiness.h"

#include "tests/e2e/harness/x_client.h"
#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <X11/Xlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A probe that a manager still starting up missed is replaced this often.
constexpr auto probeRetry = 3s;

int milliseconds(std::chrono::milliseconds limit)
{
    return static_cast<int>(limit.count());
}

} // namespace

std::string waitForStartedFile(const std::string &path, const Exited &exited,
                               std::chrono::milliseconds limit)
{
    std::error_code error;
    // With the error_code overload a file system error counts as "not there yet" instead of
    // throwing out of the wait.
    const bool ended = waitUntil([&] { return std::filesystem::exists(path, error) || exited(); },
                                 milliseconds(limit));
    // An ended wait may mean the file or an exit, so the file decides: a desktop that wrote it and
    // then exited still has its text returned.
    if (!std::filesystem::exists(path, error)) {
        throw std::runtime_error(ended ? "exited while starting" : "did not finish starting");
    }
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void admitTestUser(const std::string &display, const std::string &xAuthority,
                   const std::optional<std::pair<uid_t, gid_t>> &as,
                   std::chrono::milliseconds limit)
{
    const passwd *me = getpwuid(getuid());
    if (me == nullptr) {
        throw std::runtime_error("the tests' own user has no name");
    }
    // Copied because getpwuid returns static storage that a later lookup may overwrite.
    const std::string name = me->pw_name;
    SpawnOptions options;
    options.user = as;
    options.environment = {
        {"XAUTHORITY", xAuthority.empty() ? std::nullopt : std::optional<std::string>(xAuthority)}};
    // A child makes the connection, so that the other user and XAUTHORITY apply to it alone and
    // the test process keeps its own. Its return value becomes the exit status checked below.
    const pid_t child = spawnFunction(options, [&] {
        Display *x = nullptr;
        if (!waitUntil([&] { return (x = XOpenDisplay(display.c_str())) != nullptr; },
                       milliseconds(limit))) {
            return 1;
        }
        char type[] = "localuser";
        std::string value = name;
        XServerInterpretedAddress address{static_cast<int>(std::strlen(type)),
                                          static_cast<int>(value.size()), type, value.data()};
        XHostAddress host{FamilyServerInterpreted, static_cast<int>(sizeof(address)),
                          reinterpret_cast<char *>(&address)};
        XAddHost(x, &host);
        // XAddHost only queues the request; the round trip makes the server handle it before the
        // child reports success. If the server refuses, Xlib's default error handler exits with a
        // nonzero status.
        XSync(x, False);
        XCloseDisplay(x);
        return 0;
    });
    const int status = reap(child);
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("its Xwayland did not let " + name + " in");
    }
}

void waitUntilManaging(const std::string &display, const Exited &exited,
                       std::chrono::milliseconds limit)
{
    // One deadline covers all three waits: with a limit of 10 s, a connection that takes 4 s
    // leaves 6 s for the probe. Once it has passed, msLeft gives 0, not a negative number.
    const auto deadline = Clock::now() + limit;
    const auto msLeft = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
    };
    std::unique_ptr<XClient> client;
    waitUntil(
        [&] {
            // A failed connection leaves client null, and the next poll tries again.
            try {
                client = std::make_unique<XClient>(display);
            } catch (const std::exception &) {
            }
            return client || exited();
        },
        msLeft());
    if (!client) {
        throw std::runtime_error(exited() ? "exited while starting"
                                          : "its X server " + display + " never let the tests in");
    }
    // A probe mapped while the manager still starts may never be managed;
    // then a fresh one replaces it.
    XWindowId probe = 0;
    auto probeSince = Clock::now();
    // Whether the probe was managed when the wait looked: asking again
    // afterwards may catch a moment in which the manager has the window
    // unmapped, as a compositor may right after it has taken it in.
    bool managed = false;
    waitUntil(
        [&] {
            // A probe mapped at 0 s and still unmanaged is destroyed at the first poll after 3 s,
            // and the same poll opens its successor.
            if (probe != 0 && Clock::now() - probeSince > probeRetry) {
                client->destroyWindow(probe);
                probe = 0;
            }
            if (probe == 0) {
                probe = client->openProbe("zerthavel-probe");
                probeSince = Clock::now();
            }
            managed = client->windowManagerAnnounced() && client->managed(probe);
            return managed || exited();
        },
        msLeft());
    // An exit alone does not fail here if the last look found the probe managed; the check after
    // the next wait catches it.
    if (!managed) {
        throw std::runtime_error(
            (exited() ? "exited while starting" : "never managed a window; the probe:\n") +
            client->describe(probe));
    }
    // Gone again, so that a tiling manager gives the program the whole
    // screen and the program finds the manager as it is.
    client->destroyWindow(probe);
    // Destroying the window does not update the manager's list at once, so this waits for the
    // manager to drop it.
    waitUntil([&] { return !client->listedByWindowManager(probe) || exited(); }, msLeft());
    if (exited()) {
        throw std::runtime_error("exited after its first window");
    }
    if (client->listedByWindowManager(probe)) {
        throw std::runtime_error("kept the probe window listed after it was destroyed");
    }
}
