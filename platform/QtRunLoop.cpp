#include "QtRunLoop.h"

#include "Timer.h"

#include <QTimer>

#include <cmath>

QtRunLoop::QtRunLoop() {
    m_clock.start();
}

double QtRunLoop::now() const {
    return static_cast<double>(m_clock.nsecsElapsed()) / 1e9;
}

void QtRunLoop::addTimer(std::shared_ptr<Timer> timer) {
    const double remaining = timer->fireDate() - now();
    const int ms = remaining <= 0.0 ? 0 : static_cast<int>(std::ceil(remaining * 1000.0));
    // The lambda holds the timer until it is due, as a run loop retains its timers; an invalidated one then
    // does nothing.
    QTimer::singleShot(ms, Qt::PreciseTimer, [timer] { timer->fire(); });
}
