#pragma once

#include "RunLoop.h"

#include <memory>
#include <vector>

// A run loop for tests: time stands still until advance() moves it, firing every due timer in order of
// fire date (then of scheduling). Timers scheduled by an action fire within the same advance when they
// fall due before its end, so "re-arm every second" over advance(30.0) fires thirty times.
class ManualRunLoop : public RunLoop {
public:
    double now() const override { return m_now; }
    void addTimer(std::shared_ptr<Timer> timer) override;

    // Moves the clock forward by `seconds`, firing the timers that fall due on the way.
    void advance(double seconds);
    // Timers scheduled and neither fired nor invalidated.
    int pendingTimerCount() const;
    // The fire date of the next pending timer, or a negative number when none is pending.
    double nextFireDate() const;

private:
    double m_now = 0.0;
    std::vector<std::shared_ptr<Timer>> m_timers; // in scheduling order
};
