/*
 * Picks rows of the constant desktop table by their flags; each Desktop returned only points at
 * its row.
 */
#include "tests/e2e/harness/desktop.h"

std::vector<Desktop> Desktop::withWindowManager()
{
    std::vector<Desktop> found;
    for (const DesktopRow &row : desktopRows) {
        if (row.placement != Placement::none) {
            found.push_back(Desktop(&row));
        }
    }
    return found;
}

std::vector<Desktop> Desktop::everyRun()
{
    std::vector<Desktop> found;
    for (const DesktopRow &row : desktopRows) {
        if (row.everyRun) {
            found.push_back(Desktop(&row));
        }
    }
    return found;
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of raw bytes.
void PrintTo(Desktop desktop, std::ostream *out)
{
    *out << desktop.name();
}
