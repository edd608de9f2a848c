// One-shot timers on the manual run loop: when they fire, that invalidation stops them, and that an action
// can re-arm (the network watch re-arms every second, thirty times).
#include "Timer.h"
#include "ManualRunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class TimerTest : public ::testing::Test {
protected:
    // Timers land on the loop set as main, which moves only through advance. TearDown clears it so
    // nothing later reaches the destroyed fixture loop.
    void SetUp() override { RunLoop::setMain(&m_loop); }
    void TearDown() override { RunLoop::setMain(nullptr); }
    ManualRunLoop m_loop;
};

TEST_F(TimerTest, oneSecondTimerFiresOnceAfterOneSecondNotBefore) {
    int fired = 0;
    auto timer = Timer::scheduledTimerWithTimeInterval(1.0, [&] { ++fired; });
    // 0.999 and then 0.001 seconds: the timer fires exactly on the one-second mark and not before.
    m_loop.advance(0.999);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(timer->isValid());
    m_loop.advance(0.001);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
    m_loop.advance(60.0);
    EXPECT_EQ(fired, 1);
    // A fired one-shot timer leaves nothing pending, however long the loop runs.
    EXPECT_EQ(m_loop.pendingTimerCount(), 0);
}

TEST_F(TimerTest, invalidatedTimerNeverFiresAndReleasesItsAction) {
    int fired = 0;
    auto captured = std::make_shared<int>(7);
    std::weak_ptr<int> watch = captured;
    auto timer = Timer::scheduledTimerWithTimeInterval(1.0, [&fired, captured] { fired += *captured; });
    // Only the action's copy now keeps the int alive, so watch expiring proves invalidate
    // destroyed the action.
    captured.reset();
    m_loop.advance(0.5);
    timer->invalidate();
    EXPECT_TRUE(watch.expired()) << "what the action captured must go with the invalidation";
    m_loop.advance(5.0);
    EXPECT_EQ(fired, 0);
    timer->invalidate(); // again: harmless
    EXPECT_FALSE(timer->isValid());
}

TEST_F(TimerTest, invalidatingAFiredTimerIsHarmless) {
    int fired = 0;
    auto timer = Timer::scheduledTimerWithTimeInterval(0.25, [&] { ++fired; });
    // A 0.25 second timer has already fired within this advance, so the invalidate below finds it
    // spent.
    m_loop.advance(1.0);
    timer->invalidate();
    m_loop.advance(1.0);
    EXPECT_EQ(fired, 1);
}

// The network watch's shape: the action stores a new timer where the old one was kept.
TEST_F(TimerTest, actionThatReArmsFiresEverySecondWithinOneAdvance) {
    std::shared_ptr<Timer> held;
    std::vector<double> firedAt;
    // check captures itself by reference and schedules a copy of itself, replacing held each time
    // until thirty firings.
    std::function<void()> check = [&] {
        firedAt.push_back(m_loop.now());
        EXPECT_FALSE(held->isValid()) << "inside its action the firing timer is already invalid";
        if (firedAt.size() < 30) {
            held = Timer::scheduledTimerWithTimeInterval(1.0, check);
        }
    };
    held = Timer::scheduledTimerWithTimeInterval(1.0, check);
    // By 29.5 seconds the timer fires at 1 through 29. Each re-armed timer is due within the same
    // advance and fires there. The 30th firing, at 30, comes in the next call, and no timer
    // follows it.
    m_loop.advance(29.5);
    EXPECT_EQ(firedAt.size(), 29u);
    m_loop.advance(100.0);
    ASSERT_EQ(firedAt.size(), 30u);
    for (std::size_t i = 0; i < firedAt.size(); ++i) {
        // now() inside an action reports the timer's due date, a whole second, not the end of the
        // advance.
        EXPECT_DOUBLE_EQ(firedAt[i], static_cast<double>(i + 1));
    }
}

TEST_F(TimerTest, dueTimersFireByDateThenByScheduling) {
    std::vector<std::string> order;
    auto a = Timer::scheduledTimerWithTimeInterval(2.0, [&] { order.push_back("a@2"); });
    auto b = Timer::scheduledTimerWithTimeInterval(1.0, [&] { order.push_back("b@1"); });
    auto c = Timer::scheduledTimerWithTimeInterval(2.0, [&] { order.push_back("c@2"); });
    auto d = Timer::scheduledTimerWithTimeInterval(0.0, [&] { order.push_back("d@0"); });
    // nextFireDate is the earliest due date, 0.0 for d; -1.0 after all have fired means none is
    // pending.
    EXPECT_EQ(m_loop.nextFireDate(), 0.0);
    m_loop.advance(5.0);
    // Timers fire by due date, and a and c, both due at 2, fire in the order they were scheduled.
    EXPECT_EQ(order, (std::vector<std::string>{"d@0", "b@1", "a@2", "c@2"}));
    EXPECT_EQ(m_loop.nextFireDate(), -1.0);
}

} // namespace
