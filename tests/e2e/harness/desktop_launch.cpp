#include "tests/e2e/harness/desktop_launch.h"

#include "tests/support/run_command.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace {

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
                                "session.styleOverlay: ";
const char *const fluxboxInitEnd = "\nsession.screen0.rootCommand:\n";
const char *const fluxboxOverlay = "background: none\n";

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

// A script of the harness's, copied into the desktop's folder: a desktop
// that runs as another user (sway, as nobody) may not read the source tree
// (a clone under /root), but its folder is handed to that user.
std::string copyScript(const std::string &folder, const std::filesystem::path &script)
{
    const std::filesystem::path copy = std::filesystem::path(folder) / script.filename();
    std::filesystem::copy_file(script, copy, std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

// A desktop's own launch, given its folder and the screen's size.
using Recipe = LaunchRecipe (*)(const std::string &folder, const std::string &size);

const std::map<std::string, Recipe> recipes = {
    {"openbox",
     [](const std::string &f, const std::string &) {
         writeFile(f + "/rc.xml", openboxConfig);
         LaunchRecipe r;
         // No --startup command: openbox would fork for it while its other
         // threads run, a fork that qemu-user can leave stuck before exec
         // (ci/fresh/sandbox.sh). It is ready once the X server shows it
         // managing windows, which is what the tests need anyway.
         r.command = {"openbox", "--sm-disable", "--config-file", f + "/rc.xml"};
         return r;
     }},
    {"mutter_x11",
     [](const std::string &, const std::string &) {
         LaunchRecipe r;
         r.command = {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"};
         return r;
     }},
    {"kwin_x11",
     [](const std::string &f, const std::string &) {
         LaunchRecipe r;
         // The shortcut daemon first, then KWin: the script says why.
         r.command = {"dbus-run-session", "--", "sh", copyScript(f, ZERTHAVEL_KWIN_SESSION_SCRIPT),
                      f};
         r.startedFile = "started";
         // KWin and the shortcut daemon keep their settings in the home
         // (kwinrc, kglobalshortcutsrc, Alt+F4's binding among them) and
         // rewrite them as they start and stop: a home of its own, so that
         // cases running side by side never read each other's half-way
         // state, nor the user's.
         r.environment = {{"HOME", f}};
         return r;
     }},
    {"xfwm4",
     [](const std::string &, const std::string &) {
         LaunchRecipe r;
         r.command = {"dbus-run-session", "--", "xfwm4", "--replace"};
         return r;
     }},
    {"fluxbox",
     [](const std::string &f, const std::string &) {
         writeFile(f + "/overlay", fluxboxOverlay);
         writeFile(f + "/init", fluxboxInit + f + "/overlay" + fluxboxInitEnd);
         LaunchRecipe r;
         r.command = {"fluxbox", "-rc", f + "/init"};
         r.environment = {{"HOME", f}};
         return r;
     }},
    {"i3",
     [](const std::string &f, const std::string &) {
         writeFile(f + "/i3.conf", i3Config);
         LaunchRecipe r;
         r.command = {"i3", "-c", f + "/i3.conf"};
         return r;
     }},
    {"mutter_wayland",
     [](const std::string &f, const std::string &size) {
         // Xwayland comes on a display of mutter's choosing; the command
         // mutter runs in its session tells which, and keeps the session.
         LaunchRecipe r;
         r.command = {"dbus-run-session",
                      "--",
                      "mutter",
                      "--wayland",
                      "--headless",
                      "--virtual-monitor",
                      size,
                      "--wayland-display=" + std::filesystem::path(f).filename().string(),
                      "--",
                      "sh",
                      copyScript(f, ZERTHAVEL_REPORT_DISPLAY_SCRIPT),
                      f,
                      "sleep",
                      "infinity"};
         r.startedFile = "display";
         return r;
     }},
    {"sway",
     [](const std::string &f, const std::string &size) {
         writeFile(f + "/sway.conf", "xwayland enable\n"
                                     "output HEADLESS-1 mode " +
                                         size +
                                         " position 0 0\n"
                                         "exec sh \"" +
                                         copyScript(f, ZERTHAVEL_REPORT_DISPLAY_SCRIPT) + "\" \"" +
                                         f + "\"\n");
         LaunchRecipe r;
         r.command = {"sway", "-c", f + "/sway.conf"};
         r.environment = {{"WLR_BACKENDS", "headless"},
                          {"WLR_LIBINPUT_NO_DEVICES", "1"},
                          {"WLR_RENDERER", "pixman"}};
         r.refusesRoot = true;
         r.startedFile = "display";
         // sway has no _NET_CLOSE_WINDOW; its own command closes the window.
         r.closeCommand = [](const std::string &folder) {
             for (const auto &entry : std::filesystem::directory_iterator(folder)) {
                 const std::string name = entry.path().filename().string();
                 if (name.rfind("sway-ipc.", 0) == 0 && entry.path().extension() == ".sock") {
                     return std::vector<std::string>{"swaymsg", "-s", entry.path().string(),
                                                     "[title=\"^Zerthavel$\"] kill"};
                 }
             }
             throw std::runtime_error("sway's command socket is missing");
         };
         return r;
     }},
};

} // namespace

LaunchRecipe launchRecipe(Desktop desktop, const std::string &folder, int width, int height)
{
    const auto found = recipes.find(desktop.name());
    if (found == recipes.end()) {
        throw std::logic_error("no launch recipe for the desktop " + desktop.name());
    }
    return found->second(folder, std::to_string(width) + "x" + std::to_string(height));
}

std::string missingHere(Desktop desktop)
{
    if (desktopName(desktop) == "mutter_x11") {
        int status = -1;
        const std::string help = runAndRead({"mutter", "--help"}, &status);
        if (status == 0 && help.find("--x11") == std::string::npos) {
            return "this mutter has no X11 backend (no --x11 among its options)";
        }
    }
    return {};
}
