#pragma once

#include <memory>

class Timer;

// The main thread's run loop as far as timers see it: a clock and a place to schedule one-shot timers.
// Seam: production uses QtRunLoop (Qt timers, wall time); tests install a ManualRunLoop whose time they
// advance by hand.
class RunLoop {
public:
    virtual ~RunLoop() = default;

    // Seconds on this run loop's clock (monotonic; the origin is arbitrary).
    virtual double now() const = 0;
    // Keeps the timer and fires it when its fireDate is reached (unless it was invalidated by then).
    virtual void addTimer(std::shared_ptr<Timer> timer) = 0;

    // The run loop timers are scheduled on: the one installed with setMain, else the process's QtRunLoop.
    static RunLoop& main();
    // Installs a run loop (tests); null restores the production one. Not owned: the caller keeps it
    // alive while installed.
    static void setMain(RunLoop* runLoop);
};
