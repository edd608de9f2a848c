// The application's lifecycle as Qt reports it, mapped to the delegate's calls; the URL schemes it can open.
#include "Application.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Timer.h"
#include "ViewController.h"
#include "Window.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes into the caller's vector through a reference, so that vector must outlive the Application
// that owns this delegate.
class RecordingDelegate : public ApplicationDelegate {
public:
    explicit RecordingDelegate(std::vector<std::string>& log) : m_log(log) {}
    // Returning true reports a successful launch, which the test follows with "active".
    bool didFinishLaunchingWithOptions(Application&, const LaunchOptions&) override {
        m_log.push_back("launch");
        return true;
    }
    void applicationDidBecomeActive(Application&) override { m_log.push_back("active"); }
    void applicationDidEnterBackground(Application&) override { m_log.push_back("background"); }
    void applicationWillTerminate(Application&) override { m_log.push_back("terminate"); }

private:
    std::vector<std::string>& m_log;
};

// A state change before launch is ignored, and a second launch adds nothing. Hidden then Suspended
// gives one "background". Inactive then Active, repeated, gives one "active". Termination happens
// once, and later changes are ignored.
TEST(ApplicationTest, lifecycleFromQtStatesReachesTheDelegateOncePerChange) {
    std::vector<std::string> log;
    Application application(std::make_unique<RecordingDelegate>(log));
    // Constructing an Application makes it the one returned by `sharedApplication()`.
    EXPECT_EQ(Application::sharedApplication(), &application);

    application.handleApplicationStateChange(Qt::ApplicationHidden); // before launch: nothing to tell
    application.launch();
    application.launch();
    EXPECT_EQ(log, (std::vector<std::string>{"launch", "active"}));

    log.clear();
    // Focus moving to another window and back is no lifecycle event.
    application.handleApplicationStateChange(Qt::ApplicationInactive);
    application.handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_TRUE(log.empty());

    application.handleApplicationStateChange(Qt::ApplicationHidden);
    application.handleApplicationStateChange(Qt::ApplicationSuspended);
    application.handleApplicationStateChange(Qt::ApplicationInactive);
    application.handleApplicationStateChange(Qt::ApplicationActive);
    application.handleApplicationStateChange(Qt::ApplicationActive);
    EXPECT_EQ(log, (std::vector<std::string>{"background", "active"}));

    log.clear();
    application.terminate(); // what aboutToQuit calls
    application.terminate();
    application.handleApplicationStateChange(Qt::ApplicationHidden);
    EXPECT_EQ(log, (std::vector<std::string>{"terminate"}));
}

// The signal is emitted on qApp directly, which proves the Application listens to Qt's own state
// signal rather than only to direct calls.
TEST(ApplicationTest, qtStateChangeSignalIsConnected) {
    std::vector<std::string> log;
    Application application(std::make_unique<RecordingDelegate>(log));
    application.launch();
    log.clear();
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(log, (std::vector<std::string>{"background", "active"}));
}

// Scheme matching ignores case ("TEL"). An unregistered scheme is refused, and so is text with no
// scheme. Unregistering takes a scheme away again.
TEST(ApplicationTest, opensOnlyRegisteredUrlSchemes) {
    Application application(std::make_unique<ApplicationDelegate>());
    EXPECT_FALSE(application.canOpenURL("tel://"));
    application.registerURLScheme("tel");
    EXPECT_TRUE(application.canOpenURL("tel://"));
    EXPECT_TRUE(application.canOpenURL("TEL://5551234"));
    EXPECT_FALSE(application.canOpenURL("mailto:someone@example.org"));
    EXPECT_FALSE(application.canOpenURL("not a url"));
    application.unregisterURLScheme("tel");
    EXPECT_FALSE(application.canOpenURL("tel://"));
}

// The screen is fixed at 320x480. Each key window puts its root view into the one host widget's
// content area. A new key window detaches and hides the previous root view.
TEST(ScreenTest, oneFixedPortraitOsWindowWhoseContentEachKeyWindowReplaces) {
    Screen& screen = Screen::mainScreen();
    EXPECT_EQ(screen.bounds(), QRect(0, 0, 320, 480));
    auto first = std::make_shared<ViewController>();
    auto second = std::make_shared<ViewController>();
    Window a(screen.bounds());
    a.setRootViewController(first);
    a.makeKeyAndVisible();
    QWidget* host = screen.hostWidget();
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->size(), QSize(320, 480));
    EXPECT_TRUE(host->isWindow());
    EXPECT_EQ(first->view()->parentWidget(), screen.contentArea());
    EXPECT_EQ(first->view()->geometry(), QRect(0, 0, 320, 480));
    {
        Window b(screen.bounds());
        b.setRootViewController(second);
        b.makeKeyAndVisible();
        EXPECT_EQ(Window::keyWindow(), &b);
        EXPECT_EQ(screen.hostWidget(), host) << "a new window is new content, not a new OS window";
        EXPECT_EQ(first->view()->parentWidget(), nullptr);
        EXPECT_TRUE(first->view()->isHidden());
        EXPECT_TRUE(second->view()->isVisible());
    }
    // After `b` is destroyed no window is key; `a` does not become key again, and `b`'s root view
    // is detached.
    EXPECT_EQ(Window::keyWindow(), nullptr);
    EXPECT_EQ(second->view()->parentWidget(), nullptr);
}

// The production run loop: a real Qt timer, waited for without sleeping.
TEST(QtRunLoopTest, timerFiresOnTheEventLoopAndInvalidationStopsAnother) {
    // Clearing the main run loop makes timers use the real Qt event loop.
    RunLoop::setMain(nullptr);
    int fired = 0;
    int stopped = 0;
    auto timer = Timer::scheduledTimerWithTimeInterval(0.02, [&] { ++fired; });
    // This timer is due at 10 ms, before the 20 ms one, and is invalidated before either fires.
    auto other = Timer::scheduledTimerWithTimeInterval(0.01, [&] { ++stopped; });
    other->invalidate();
    EXPECT_EQ(fired, 0) << "scheduling returns before the timer fires";
    // `qWaitFor` runs the event loop for up to 5000 ms until the first timer has fired.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired == 1; }, 5000));
    EXPECT_EQ(stopped, 0) << "due before the other one, so it would have run by now";
}

} // namespace
