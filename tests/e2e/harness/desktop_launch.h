#pragma once

// How each desktop of the table is started, by its name there: the command,
// what it needs in its environment and its folder (configuration written
// there), and how it says it has started. The same for all of them, and so
// not here: a process group of its own, XDG_RUNTIME_DIR and the log in the
// folder, and DISPLAY (window_manager.cpp).

#include "tests/e2e/harness/desktop.h"
#include "tests/support/spawn.h"

#include <functional>
#include <string>
#include <vector>

struct LaunchRecipe {
    std::vector<std::string> command;
    Environment environment;
    // Refuses to run as root: runs as "nobody" when the tests run as root,
    // with the folder handed to that user and as its home.
    bool refusesRoot = false;
    // A file in the folder that the desktop writes once it has started;
    // empty if it says nothing. For desktops with their own X server it
    // holds a line with DISPLAY and one with XAUTHORITY for its clients.
    std::string startedFile;
    // Where the manager has no _NET_CLOSE_WINDOW: the command that closes
    // the program's window, given the folder.
    std::function<std::vector<std::string>(const std::string &folder)> closeCommand;
};

// Writes what the desktop needs into its folder and says how to start it
// on a screen of the given size. Throws for a desktop with no recipe.
LaunchRecipe launchRecipe(Desktop desktop, const std::string &folder, int width, int height);

// Why the desktop cannot run on this machine at all, as a release of it
// that has dropped what the tests run it as (a mutter without its X11
// backend); empty where it can. A desktop that is missing
// or fails to start is not that: its cases fail.
std::string missingHere(Desktop desktop);
