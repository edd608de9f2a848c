#pragma once

#include <functional>
#include <memory>

class RunLoop;

// A one-shot timer on the main run loop. Scheduling hands it to the run loop, which keeps it until it
// fires or is invalidated; the scheduler may keep the shared_ptr to invalidate it later.
class Timer {
public:
    // scheduledTimerWithTimeInterval:target:selector:userInfo:repeats: with repeats NO. The action is the
    // target and selector; it runs once, on the main thread, `seconds` after now on the main run loop's
    // clock (RunLoop::main()). Inside the action the timer is already invalid, so the action may schedule
    // a new timer (re-arming) and store it where this one was kept. The run loop keeps the action, not what
    // it captured: an owner that captures itself invalidates its timer before it goes away.
    static std::shared_ptr<Timer> scheduledTimerWithTimeInterval(double seconds, std::function<void()> action);

    // Stops a pending timer: its action will not run and is released now (so what it captured goes).
    // Harmless on a timer that has fired or was invalidated before.
    void invalidate();
    // True until the timer fires or is invalidated.
    bool isValid() const { return m_valid; }
    double timeInterval() const { return m_interval; }
    // The run loop time (RunLoop::now()) at which the timer fires.
    double fireDate() const { return m_fireDate; }

    // Run loops call this when the timer is due; does nothing on an invalid timer.
    void fire();

    Timer(double interval, double fireDate, std::function<void()> action);

private:
    double m_interval;
    double m_fireDate;
    std::function<void()> m_action;
    bool m_valid = true;
};
