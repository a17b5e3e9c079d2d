/*
 * Turns the measured time of one step into a limit for later waits, which waitUntil() applies and
 * explain() spells out on stderr when a wait runs out.
 */
#include "tests/support/pace.h"

#include "tests/support/waiting.h"

#include <algorithm>
#include <iostream>

Pace::Pace(Clock::time_point since)
    : step_(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since))
{
}

std::chrono::milliseconds Pace::limit(std::chrono::milliseconds ceiling) const
{
    // Only an unmeasured pace is negative; a step under 1 ms truncates to 0 and gets the floor.
    if (step_.count() < 0) {
        return ceiling;
    }
    // The ceiling wins even over the floor: a 100 ms step gives 2000, raised to 5000, but a 3000
    // ms ceiling cuts that to 3000.
    return std::min(ceiling, std::max(floor, step_ * factor));
}

std::string Pace::explain(std::chrono::milliseconds ceiling) const
{
    const std::string given = std::to_string(limit(ceiling).count()) + " ms";
    if (step_.count() < 0) {
        return given + ", the wait's own limit (nothing measured to pace it)";
    }
    return given + ": " + std::to_string(factor) + " x the case's measured step of " +
           std::to_string(step_.count()) + " ms, at least " + std::to_string(floor.count()) +
           " ms, at most the wait's own " + std::to_string(ceiling.count()) + " ms";
}

bool Pace::waitUntil(const std::function<bool()> &condition,
                     std::chrono::milliseconds ceiling) const
{
    // Without the :: the name would find this member.
    if (::waitUntil(condition, static_cast<int>(limit(ceiling).count()))) {
        return true;
    }
    std::cerr << "a wait gave up after " << explain(ceiling) << "\n";
    return false;
}
