#pragma once

#include "Visit.h"

#include <chrono>

// Times the steps of one visit into its result: each mark() closes the step that began at the previous mark.
class StepClock {
public:
    explicit StepClock(VisitResult& result) : m_result(result), m_start(now()), m_last(m_start) {}
    void mark(VisitStep step) {
        const auto t = now();
        m_result.stepNs[static_cast<std::size_t>(step)] = (t - m_last).count();
        m_last = t;
    }
    // Closes the visit: its whole time from the clock's start.
    void finish() { m_result.visitNs = (now() - m_start).count(); }

private:
    using Clock = std::chrono::steady_clock;
    static std::chrono::nanoseconds now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
    }
    VisitResult& m_result;
    std::chrono::nanoseconds m_start;
    std::chrono::nanoseconds m_last;
};
