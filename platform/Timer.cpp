#include "Timer.h"

#include "RunLoop.h"

#include <utility>

Timer::Timer(double interval, double fireDate, std::function<void()> action)
    : m_interval(interval), m_fireDate(fireDate), m_action(std::move(action)) {}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval(double seconds, std::function<void()> action) {
    RunLoop& loop = RunLoop::main();
    // A negative interval means "as soon as possible", as on the platform.
    const double interval = seconds < 0.0 ? 0.0 : seconds;
    auto timer = std::make_shared<Timer>(interval, loop.now() + interval, std::move(action));
    loop.addTimer(timer);
    return timer;
}

void Timer::invalidate() {
    m_valid = false;
    // Release now what the action captured: an invalidated timer may still sit in a run loop until its date.
    m_action = nullptr;
}

void Timer::fire() {
    if (!m_valid) {
        return;
    }
    // Invalid before the action runs, so the action can re-arm; the callable is moved out so that it
    // survives whatever the action does to the object holding this timer.
    m_valid = false;
    auto action = std::move(m_action);
    m_action = nullptr;
    if (action) {
        action();
    }
}
