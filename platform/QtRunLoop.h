#pragma once

#include "RunLoop.h"

#include <QElapsedTimer>

// The production run loop: each timer is a precise single-shot Qt timer on the main thread's event loop.
class QtRunLoop : public RunLoop {
public:
    QtRunLoop();
    double now() const override;
    void addTimer(std::shared_ptr<Timer> timer) override;

private:
    QElapsedTimer m_clock;
};
