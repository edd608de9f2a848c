#include "ManualRunLoop.h"

#include "Timer.h"

#include <algorithm>

void ManualRunLoop::addTimer(std::shared_ptr<Timer> timer) {
    m_timers.push_back(std::move(timer));
}

void ManualRunLoop::advance(double seconds) {
    const double end = m_now + (seconds > 0.0 ? seconds : 0.0);
    for (;;) {
        std::erase_if(m_timers, [](const std::shared_ptr<Timer>& t) { return !t->isValid(); });
        // The earliest due timer; stable among equal dates because the vector keeps scheduling order.
        auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const auto& a, const auto& b) { return a->fireDate() < b->fireDate(); });
        // A nanosecond of slack so that advancing by 0.5 + 0.5 reaches a timer due at 1.0.
        if (next == m_timers.end() || (*next)->fireDate() > end + 1e-9) {
            break;
        }
        auto timer = *next;
        m_timers.erase(next);
        m_now = std::max(m_now, timer->fireDate());
        timer->fire();
    }
    m_now = end;
}

int ManualRunLoop::pendingTimerCount() const {
    return static_cast<int>(
        std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t->isValid(); }));
}

double ManualRunLoop::nextFireDate() const {
    double best = -1.0;
    for (const auto& t : m_timers) {
        if (t->isValid() && (best < 0.0 || t->fireDate() < best)) {
            best = t->fireDate();
        }
    }
    return best;
}
