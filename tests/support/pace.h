#pragma once

// How long a wait for an event that never comes lasts. A limit sized for the
// slowest machine (emulated arm64, under load) makes every failure on a fast
// one cost minutes; so a case measures one step of its own that it must pass
// before anything else (the program's start-up, its window's mapping), on
// this machine under its load of the moment, and its later waits give up at
// a multiple of that, never below a floor, and never above the limit the
// wait was written with, which stays the ceiling.

#include <chrono>
#include <functional>
#include <string>

class Pace {
  public:
    using Clock = std::chrono::steady_clock;

    // A later step may take this many times the measured one (a full-screen
    // picture judged on the CPU takes longer than a start-up), and no limit
    // is shorter than the floor, for a moment when the machine is busier than
    // it was during the measured step.
    static constexpr int factor = 20;
    static constexpr std::chrono::milliseconds floor{5000};

    // Nothing measured: every limit is its ceiling.
    Pace() = default;
    // The measured step took from `since` until now.
    explicit Pace(Clock::time_point since);

    // The limit for a wait whose own limit is the ceiling.
    [[nodiscard]] std::chrono::milliseconds limit(std::chrono::milliseconds ceiling) const;
    // Says how the limit came about, for a failure's output.
    [[nodiscard]] std::string explain(std::chrono::milliseconds ceiling) const;

    // waitUntil (waiting.h) with this pace's limit; a wait that runs out
    // says so on stderr, with the measured step.
    bool waitUntil(const std::function<bool()> &condition,
                   std::chrono::milliseconds ceiling = std::chrono::seconds(60)) const;

  private:
    std::chrono::milliseconds step_{-1};
};
