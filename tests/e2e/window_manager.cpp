/*
 * Starts one of several window managers or Wayland compositors for a test, waits until it really
 * manages windows, and removes all traces of it afterwards. The constructor makes a private folder
 * that serves as runtime directory, config and log location, and as the mark by which helper
 * processes are found again. start() launches the desktop, waits for its start signal where it has
 * one, and then proves it with a probe window. Compositors that bring their own Xwayland report
 * its display through a file, which replaces display_. stop() undoes everything and also runs when
 * starting fails.
 */
#include "tests/e2e/window_manager.h"

#include "tests/e2e/x_client.h"
#include "tests/support/run_command.h"
#include "tests/support/spawn.h"
#include "tests/support/waiting.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <glob.h>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Give-up limits only: a healthy desktop is ready in well under a second,
// a loaded machine rebuilding font caches may take many.
constexpr auto startLimit = 90s;
// waitUntil takes its limit as an int of milliseconds; 90 s becomes 90000.
constexpr int startMs = std::chrono::duration_cast<std::chrono::milliseconds>(startLimit).count();
constexpr auto stopLimit = 10s;
// A probe that a manager still starting up missed is replaced this often.
constexpr auto probeRetry = 3s;

// Set in the environment of what launch() starts and inherited by its children, so markedProcesses
// can recognise them.
const char *const markVariable = "ZERTHAVEL_DESKTOP_MARK";

// Openbox with its default behaviour but no key bindings: its stock ones
// take Alt+Esc and the like for themselves, and the tests type those keys
// at the program.
const char *const openboxConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard></keyboard>
</openbox_config>
)";

// No wallpaper: fluxbox would otherwise pop up an xmessage about it.
const char *const fluxboxInit = "session.screen0.toolbar.visible: false\n"
                                "session.screen0.slit.autoHide: true\n"
                                "session.styleOverlay: OVERLAY\n"
                                "session.screen0.rootCommand:\n";
const char *const fluxboxOverlay = "background: none\n";

// KWin's shortcuts (Alt+F4 among them) are served by the global-shortcut
// daemon. D-Bus starts Plasma 5's kglobalaccel5 on demand; Plasma 6's
// kglobalacceld has no such activation, its session starts it (autostart,
// systemd user unit), so this session does too: first, and KWin once the
// daemon holds its bus name, so that KWin registers its shortcuts with it.
const char *const kwinSession =
    "for daemon in /usr/lib/*/libexec/kglobalacceld /usr/libexec/kglobalacceld; do\n"
    "  [ -x \"$daemon\" ] || continue\n"
    "  \"$daemon\" & pid=$!\n"
    "  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
    "\\\n"
    "      org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel | grep -q true; do\n"
    "    kill -0 $pid 2>/dev/null || break\n"
    "    sleep 0.05\n"
    "  done\n"
    "  break\n"
    "done\n"
    "exec kwin_x11 --replace\n";

// The first line marks the syntax as version 4. There are no key bindings, so i3 takes no keys
// that the tests type at the program.
const char *const i3Config = "# i3 config file (v4)\n"
                             "font pango:monospace 8\n";

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path);
    out << text;
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

// The search goes on behind the inserted text, so a replacement that contains from is not replaced
// again. from must not be empty, as an empty match would be found without end.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

void removeTree(const std::string &path)
{
    DIR *dir = opendir(path.c_str());
    if (dir != nullptr) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string child = path + "/" + name;
            struct stat info {};
            // lstat does not follow links, so a symbolic link to a folder is unlinked and the
            // folder it points to stays untouched.
            if (lstat(child.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                removeTree(child);
            } else {
                unlink(child.c_str());
            }
        }
        closedir(dir);
    }
    // Works only on an empty folder, so it comes after the children. Errors are ignored
    // throughout, as this is cleanup.
    rmdir(path.c_str());
}

// Processes whose environment carries the mark, wherever they have gone:
// D-Bus-started helpers leave the process group.
std::vector<pid_t> markedProcesses(const std::string &mark)
{
    std::vector<pid_t> found;
    const std::string wanted = std::string(markVariable) + "=" + mark;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return found;
    }
    while (const dirent *entry = readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not plain numbers, such as "self", and the test process itself.
        if (end == entry->d_name || *end != '\0' || pid == getpid()) {
            continue;
        }
        // An environment that cannot be read, for example because the process has just ended,
        // comes back empty and matches nothing.
        const std::string environment =
            readFile("/proc/" + std::string(entry->d_name) + "/environ");
        size_t start = 0;
        while (start < environment.size()) {
            const size_t stop = environment.find('\0', start);
            const size_t length = (stop == std::string::npos ? environment.size() : stop) - start;
            // Entries are separated by zero bytes. The whole entry must be equal, so a mark that
            // merely begins with the wanted one does not count.
            if (environment.compare(start, length, wanted) == 0) {
                found.push_back(static_cast<pid_t>(pid));
                break;
            }
            start += length + 1;
        }
    }
    closedir(proc);
    return found;
}

bool lookUpUnprivileged(uid_t &uid, gid_t &gid)
{
    const passwd *user = getpwnam("nobody");
    if (user == nullptr) {
        return false;
    }
    uid = user->pw_uid;
    gid = user->pw_gid;
    return true;
}

} // namespace

std::string desktopName(Desktop desktop)
{
    // There is no default case, so a compiler can warn when a new Desktop value is missing here.
    switch (desktop) {
    case Desktop::bareServer:
        return "bare_server";
    case Desktop::openbox:
        return "openbox";
    case Desktop::mutterX11:
        return "mutter_x11";
    case Desktop::kwinX11:
        return "kwin_x11";
    case Desktop::xfwm4:
        return "xfwm4";
    case Desktop::fluxbox:
        return "fluxbox";
    case Desktop::mutterWayland:
        return "mutter_wayland";
    case Desktop::i3:
        return "i3";
    case Desktop::sway:
        return "sway";
    }
    return "unknown";
}

// For these desktops display_ is learned from the running compositor, and launch() passes no
// DISPLAY on.
bool runsOwnXServer(Desktop desktop)
{
    return desktop == Desktop::mutterWayland || desktop == Desktop::sway;
}

bool drawsFrames(Desktop desktop)
{
    switch (desktop) {
    case Desktop::openbox:
    case Desktop::mutterX11:
    case Desktop::kwinX11:
    case Desktop::xfwm4:
    case Desktop::fluxbox:
    case Desktop::mutterWayland:
        return true;
    // The bare server, i3 and sway end up here, and so would a newly added desktop until it is
    // listed above.
    default:
        return false;
    }
}

std::vector<std::string> desktopPackages(Desktop desktop)
{
    switch (desktop) {
    case Desktop::bareServer:
        return {"xvfb"};
    case Desktop::openbox:
        return {"openbox"};
    case Desktop::mutterX11:
        return {"mutter"};
    case Desktop::kwinX11:
        return {"kwin-x11"};
    case Desktop::xfwm4:
        return {"xfwm4"};
    case Desktop::fluxbox:
        return {"fluxbox"};
    case Desktop::mutterWayland:
        // The tests talk X11, so a Wayland compositor needs Xwayland beside it.
        return {"mutter", "xwayland"};
    case Desktop::i3:
        return {"i3-wm"};
    case Desktop::sway:
        return {"sway", "xwayland"};
    }
    return {};
}

WindowManager::WindowManager(Desktop desktop, const std::string &xDisplay)
    : desktop_(desktop), display_(xDisplay)
{
    if (desktop == Desktop::bareServer) {
        throw std::logic_error("a bare server has no window manager");
    }
    char folderTemplate[] = "/tmp/zerthavel-desktop-XXXXXX";
    if (mkdtemp(folderTemplate) == nullptr) {
        throw std::runtime_error("cannot make the desktop's folder");
    }
    folder_ = folderTemplate; // mode 0700, as XDG_RUNTIME_DIR must be
    uid_ = getuid();
    gid_ = getgid();

    try {
        start();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so processes and
        // folder are cleaned up here.
        stop();
        throw;
    }
}

void WindowManager::start()
{
    const std::string &f = folder_;
    switch (desktop_) {
    case Desktop::bareServer:
        break;
    case Desktop::openbox:
        writeFile(f + "/rc.xml", openboxConfig);
        // Runs once openbox has finished starting.
        launch({"openbox", "--sm-disable", "--config-file", f + "/rc.xml", "--startup",
                "touch " + f + "/started"},
               false);
        break;
    case Desktop::mutterX11:
        // dbus-run-session gives the manager a session bus of its own and ends when the manager
        // does, so watching the leader is enough to notice an exit.
        launch({"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"}, false);
        break;
    case Desktop::kwinX11:
        launch({"dbus-run-session", "--", "sh", "-c", kwinSession}, false);
        break;
    case Desktop::xfwm4:
        launch({"dbus-run-session", "--", "xfwm4", "--replace"}, false);
        break;
    case Desktop::fluxbox:
        writeFile(f + "/overlay", fluxboxOverlay);
        // The config needs the overlay's full path, which is known only once the folder exists.
        writeFile(f + "/init", replaced(fluxboxInit, "OVERLAY", f + "/overlay"));
        launch({"fluxbox", "-rc", f + "/init"}, false);
        break;
    case Desktop::i3:
        writeFile(f + "/i3.conf", i3Config);
        launch({"i3", "-c", f + "/i3.conf"}, false);
        break;
    case Desktop::mutterWayland: {
        // Xwayland comes on a display of mutter's choosing; the command
        // mutter runs in its session tells which, and keeps the session.
        const std::string report = "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > " + f +
                                   "/display.tmp && mv " + f + "/display.tmp " + f +
                                   "/display && exec sleep infinity";
        // The report is written under a temporary name and then renamed, so the waiting side
        // cannot read a half-written file. The Wayland socket takes the folder's own name, without
        // the path.
        launch({"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--virtual-monitor",
                std::to_string(screenWidth) + "x" + std::to_string(screenHeight),
                "--wayland-display=" + f.substr(f.rfind('/') + 1), "--", "sh", "-c", report},
               false);
        break;
    }
    case Desktop::sway: {
        // sway refuses to run as root; an unprivileged user runs it then.
        if (uid_ == 0 && !lookUpUnprivileged(uid_, gid_)) {
            fail("sway refuses root and there is no user \"nobody\" to run it as");
        }
        // The exec line reports the display followed by an empty line, where mutter reports its
        // authority file.
        writeFile(f + "/sway.conf",
                  "xwayland enable\n"
                  "output HEADLESS-1 mode " +
                      std::to_string(screenWidth) + "x" + std::to_string(screenHeight) +
                      " position 0 0\n"
                      "exec printf '%s\\n\\n' \"$DISPLAY\" > " +
                      f + "/display.tmp && mv " + f + "/display.tmp " + f + "/display\n");
        // The folder has mode 0700, so another user could not even enter it without owning it. For
        // a test run that is not root the ids are its own and ownership stays as it was.
        if (chown(f.c_str(), uid_, gid_) != 0 ||
            chown((f + "/sway.conf").c_str(), uid_, gid_) != 0) {
            fail("cannot hand the desktop's folder to the user that runs sway");
        }
        launch({"sway", "-c", f + "/sway.conf"}, true);
        break;
    }
    }
    // The order matters: the signal supplies display_, root must be admitted to that display
    // before it can connect, and the probe needs the connection.
    waitForStartSignal();
    if (desktop_ == Desktop::sway && getuid() == 0) {
        allowRootOnDisplay();
    }
    waitUntilManaging();
}

WindowManager::~WindowManager()
{
    stop();
}

void WindowManager::launch(const std::vector<std::string> &argv, bool unprivileged)
{
    SpawnOptions options;
    options.argv = argv;
    options.output = Stream::file(folder_ + "/log");
    // Both streams share one log, which fail() appends to its message.
    options.error = options.output;
    // stop() signals the whole group through the negative leader id, so the desktop must not share
    // the tests' group.
    options.ownProcessGroup = true;
    Environment &env = options.environment;
    env.emplace_back(markVariable, folder_);
    env.emplace_back("XDG_RUNTIME_DIR", folder_);
    if (runsOwnXServer(desktop_)) {
        env.emplace_back("DISPLAY", std::nullopt);
        env.emplace_back("XAUTHORITY", std::nullopt);
        env.emplace_back("WAYLAND_DISPLAY", std::nullopt);
    } else {
        env.emplace_back("DISPLAY", display_);
    }
    // Files that these put in their home directory then land in the folder that stop() removes.
    if (desktop_ == Desktop::fluxbox || unprivileged) {
        env.emplace_back("HOME", folder_);
    }
    if (desktop_ == Desktop::sway) {
        // Run without a screen, without input devices and with software rendering, so no graphics
        // hardware is needed.
        env.emplace_back("WLR_BACKENDS", "headless");
        env.emplace_back("WLR_LIBINPUT_NO_DEVICES", "1");
        env.emplace_back("WLR_RENDERER", "pixman");
    }
    // Only root can switch users. Otherwise the desktop simply runs as the current user.
    if (unprivileged && getuid() == 0) {
        options.user = std::make_pair(uid_, gid_);
        env.emplace_back("USER", "nobody");
        env.emplace_back("LOGNAME", "nobody");
    }
    leader_ = spawnProcess(options);
}

bool WindowManager::leaderExited()
{
    // Once waitpid has collected the leader its id may be reused, so the outcome is remembered and
    // waitpid is not called again.
    if (leaderReaped_) {
        return true;
    }
    int status = 0;
    if (waitpid(leader_, &status, WNOHANG) == leader_) {
        leaderReaped_ = true;
    }
    return leaderReaped_;
}

void WindowManager::fail(const std::string &what)
{
    // The log is copied into the message here, because the constructor's handler deletes the
    // folder before the exception reaches the caller.
    throw std::runtime_error(desktopName(desktop_) + ": " + what + "\n--- its log ---\n" + log());
}

std::string WindowManager::log() const
{
    return folder_.empty() ? std::string() : readFile(folder_ + "/log");
}

void WindowManager::waitForStartSignal()
{
    std::string signal;
    if (desktop_ == Desktop::openbox) {
        signal = folder_ + "/started";
    } else if (runsOwnXServer(desktop_)) {
        signal = folder_ + "/display";
    } else {
        // The other managers give no signal of their own; waitUntilManaging alone decides when
        // they are ready.
        return;
    }
    const bool ended = waitUntil([&] { return exists(signal) || leaderExited(); }, startMs);
    // The file decides, not ended. If it is missing, ended tells an early exit from a timeout.
    if (!exists(signal)) {
        fail(ended ? "exited while starting" : "did not finish starting");
    }
    if (runsOwnXServer(desktop_)) {
        // The first line is the display and the second the authority file. From sway, ":1" and an
        // empty line leave xAuthority_ empty, so the environment stays unchanged.
        std::istringstream lines(readFile(signal));
        std::getline(lines, display_);
        std::getline(lines, xAuthority_);
        if (display_.empty()) {
            fail("started no Xwayland");
        }
        if (!xAuthority_.empty()) {
            if (const char *old = std::getenv("XAUTHORITY")) {
                // Kept so that stop() can restore it; if it stays empty, stop() removes the
                // variable instead.
                savedXAuthority_ = old;
            }
            // Xlib reads this variable from the process environment when it connects, so it must
            // be set before waitUntilManaging opens its client.
            setenv("XAUTHORITY", xAuthority_.c_str(), 1);
            xAuthoritySet_ = true;
        }
    }
}

// Xwayland under sway lets in only sway's own user; that user adds root, as
// `xhost +si:localuser:root` would.
void WindowManager::allowRootOnDisplay()
{
    SpawnOptions options;
    options.user = std::make_pair(uid_, gid_);
    options.environment = {{"XAUTHORITY", std::nullopt}};
    const std::string display = display_;
    // A separate process is needed because the request must come from sway's user, while the tests
    // stay root. The function's return value is checked below as the exit status.
    const pid_t child = spawnFunction(options, [&display] {
        Display *x = nullptr;
        if (!waitUntil([&] { return (x = XOpenDisplay(display.c_str())) != nullptr; }, startMs)) {
            return 1;
        }
        char type[] = "localuser";
        char value[] = "root";
        // The lengths leave out the terminating zero: 9 for "localuser" and 4 for "root".
        XServerInterpretedAddress address{static_cast<int>(std::strlen(type)),
                                          static_cast<int>(std::strlen(value)), type, value};
        XHostAddress host{FamilyServerInterpreted, static_cast<int>(sizeof(address)),
                          reinterpret_cast<char *>(&address)};
        XAddHost(x, &host);
        // Waits until the server has handled the request, so root is not let loose on the display
        // too early.
        XSync(x, False);
        XCloseDisplay(x);
        return 0;
    });
    const int status = reap(child);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fail("its Xwayland did not let root in");
    }
}

void WindowManager::waitUntilManaging()
{
    // One deadline covers all three waits below: if connecting takes 20 s, about 70 s remain for
    // the probe. Time that has run out is passed on as 0, not as a negative number.
    const auto deadline = Clock::now() + startLimit;
    const auto msLeft = [&] {
        return static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
    };
    std::unique_ptr<XClient> client;
    waitUntil(
        [&] {
            try {
                // The constructor throws while the server does not accept connections. The
                // exception is dropped, client stays empty and the next poll tries again.
                client = std::make_unique<XClient>(display_);
            } catch (const std::exception &) {
            }
            return client || leaderExited();
        },
        msLeft());
    if (!client) {
        fail(leaderExited() ? "exited while starting"
                            : "its X server " + display_ + " never let the tests in");
    }
    // A probe mapped while the manager still starts may never be managed;
    // then a fresh one replaces it.
    XWindowId probe = 0;
    auto probeSince = Clock::now();
    const bool managed = waitUntil(
        [&] {
            // Example: a probe opened at 1.0 s and still unmanaged after 4.0 s is destroyed, and
            // the same poll opens another.
            if (probe != 0 && Clock::now() - probeSince > probeRetry) {
                client->destroyWindow(probe);
                probe = 0;
            }
            if (probe == 0) {
                probe = client->openProbe("zerthavel-probe");
                probeSince = Clock::now();
            }
            return client->managed(probe) || leaderExited();
        },
        msLeft());
    // The wait also ends when the leader has exited, so a true result alone does not prove that
    // the probe is managed.
    if (!managed || !client->managed(probe)) {
        fail(leaderExited() ? "exited while starting"
                            : "never managed a window; the probe: " + client->describe(probe));
    }
    // Gone again, so that a tiling manager gives the program the whole
    // screen and the program finds the manager as it is.
    client->destroyWindow(probe);
    // The manager handles the destruction in its own time, so the wait lasts until the probe has
    // left its list.
    waitUntil([&] { return !client->listedByWindowManager(probe) || leaderExited(); }, msLeft());
    if (leaderExited()) {
        fail("exited after its first window");
    }
    if (client->listedByWindowManager(probe)) {
        fail("kept the probe window listed after it was destroyed");
    }
}

void WindowManager::closeWindow(XClient &client, XWindowId window)
{
    if (desktop_ != Desktop::sway) {
        client.closeThroughWindowManager(window);
        return;
    }
    // sway has no _NET_CLOSE_WINDOW; its own command closes the window.
    glob_t found{};
    // The socket lies in the folder because that is sway's XDG_RUNTIME_DIR. The wildcard covers
    // the part of the name that differs from run to run.
    const std::string pattern = folder_ + "/sway-ipc.*.sock";
    if (glob(pattern.c_str(), 0, nullptr, &found) != 0 || found.gl_pathc == 0) {
        globfree(&found);
        throw std::runtime_error("sway's command socket is missing");
    }
    // Copied before globfree releases the list of paths.
    const std::string socket = found.gl_pathv[0];
    globfree(&found);
    int status = 0;
    // sway selects by title; the anchors keep out titles that merely contain the word.
    runAndRead({"swaymsg", "-s", socket, "[title=\"^Zerthavel$\"] kill"}, &status);
    if (status != 0) {
        throw std::runtime_error("swaymsg could not close the window");
    }
}

// Can be called more than once: leader_, folder_ and xAuthoritySet_ are reset as their parts are
// cleaned up.
void WindowManager::stop()
{
    if (leader_ > 0) {
        // The group is first asked to end and gets up to 10 s before it is killed.
        kill(-leader_, SIGTERM);
        waitForProcessEnd(leader_, stopLimit);
        // Whatever of the group is left, the leader included.
        kill(-leader_, SIGKILL);
        int status = 0;
        // Collects the exit status unless leaderExited() already has, and repeats only when a
        // signal interrupted the call.
        while (!leaderReaped_ && waitpid(leader_, &status, 0) < 0 && errno == EINTR) {
        }
        leaderReaped_ = true;
        leader_ = -1;
    }
    if (!folder_.empty()) {
        // Helpers that D-Bus started outside the group.
        const auto deadline = Clock::now() + stopLimit;
        // Scans again after each round, since a helper may have started another one before it was
        // killed. The deadline keeps this from going on forever.
        for (auto left = markedProcesses(folder_); !left.empty() && Clock::now() < deadline;
             left = markedProcesses(folder_)) {
            for (pid_t pid : left) {
                kill(pid, SIGKILL);
            }
            for (pid_t pid : left) {
                waitForProcessEnd(pid, stopLimit);
            }
        }
        // Comes after the helpers are gone, so they do not write new files into the folder. The
        // path is also their mark, so it is cleared last.
        removeTree(folder_);
        folder_.clear();
    }
    if (xAuthoritySet_) {
        if (savedXAuthority_) {
            setenv("XAUTHORITY", savedXAuthority_->c_str(), 1);
        } else {
            unsetenv("XAUTHORITY");
        }
        xAuthoritySet_ = false;
    }
}
