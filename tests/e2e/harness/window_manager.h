#pragma once

// A desktop of the table, started for one test and stopped after it: its
// launch recipe run in a process group of its own (desktop_launch.h), waited
// for until it manages windows (desktop_readiness.h).

#include "tests/e2e/harness/case_deadline.h"
#include "tests/e2e/harness/desktop.h"
#include "tests/e2e/harness/desktop_launch.h"
#include "tests/support/process_group.h"

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>

class XClient;
using XWindowId = unsigned long;

class WindowManager {
  public:
    // The screen every desktop offers: the test's Xvfb, or the
    // compositor's virtual output.
    static constexpr int screenWidth = 1024;
    static constexpr int screenHeight = 768;

    // Starts the desktop, on xDisplay for the X11 managers (ignored by
    // compositors that run their own X server), and returns once it
    // manages windows. Throws, with the desktop's own log in the message,
    // if it exits or is not ready within a generous limit.
    WindowManager(Desktop desktop, std::string xDisplay);
    ~WindowManager();
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;

    [[nodiscard]] Desktop desktop() const { return desktop_; }
    // Where X clients connect: xDisplay, or the compositor's Xwayland.
    [[nodiscard]] const std::string &display() const { return display_; }
    // The cookie file Xwayland wants, if any; empty otherwise. The program
    // gets it as XAUTHORITY; the tests' own connections are let in without.
    [[nodiscard]] const std::string &xAuthority() const { return xAuthority_; }
    // Everything the desktop printed so far.
    [[nodiscard]] std::string log() const;
    // Where the desktop stands: each of its processes (state, wchan,
    // threads), what its X server holds, its log.
    [[nodiscard]] std::string record() const;

    // Asks the manager to close the window as its own close button would:
    // _NET_CLOSE_WINDOW, or the compositor's own command where it has no
    // such message.
    void closeWindow(XClient &client, XWindowId window);

    // Ends every process the desktop started.
    void stop();

  private:
    void start();

    Desktop desktop_;
    std::string folder_; // config, runtime directory, log; removed at stop
    std::string display_;
    std::string xAuthority_;
    LaunchRecipe recipe_;
    // Whom the desktop runs as, if not the tests' own user.
    std::optional<std::pair<uid_t, gid_t>> user_;
    std::unique_ptr<ProcessGroup> processes_;
    // The record, for a case that runs out of time while the desktop runs.
    std::unique_ptr<RecordSection> section_;
};
