#pragma once

// When a desktop counts as ready: once it manages windows, not once it has
// announced itself. A manager may put its check window on the root before
// its start-up is done (openbox does), and a window mapped in that gap may
// never be managed. So every manager is ready only when it has announced itself (the
// screen's WM_S selection or _NET_SUPPORTING_WM_CHECK) and a probe window
// came back managed (mapped by the manager and listed as its client) and
// has gone again: all read from the X server, so that no desktop has to
// run a command of ours to say it has started. Where a desktop has its own
// end-of-start-up signal (a compositor naming its Xwayland), that comes
// first.
//
// Each wait ends early when the desktop exits (the function given), and
// throws, saying what did not happen, at the limit.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

using Exited = std::function<bool()>;

// Waits for the desktop's started file and returns what it holds.
std::string waitForStartedFile(const std::string &path, const Exited &exited,
                               std::chrono::milliseconds limit);

// Lets the user the tests run as into an X server that would not let it in
// by itself (an Xwayland with a cookie file, or one that admits only its
// own user), as `xhost +si:localuser:NAME` would; done by a client that
// the server admits: as the given user, with the given cookie file.
void admitTestUser(const std::string &display, const std::string &xAuthority,
                   const std::optional<std::pair<uid_t, gid_t>> &as,
                   std::chrono::milliseconds limit);

// Waits until the window manager on the display manages a probe window
// and has let it go again.
void waitUntilManaging(const std::string &display, const Exited &exited,
                       std::chrono::milliseconds limit);
