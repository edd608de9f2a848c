// The navigation controller in a visible window: the order of the lifecycle calls, what the bar shows, the
// back button, a new root, animated slides; and screens built from the form named after their class.
#include "NavigationController.h"
#include "NavigationControllerDelegate.h"
#include "PlatformFormController.h"
#include "Screen.h"
#include "TestPlatform.h"
#include "View.h"
#include "Window.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Each of the five lifecycle calls appends "<name>.<call>" to the shared log, ignoring the
// animated flag. The title is set to the same name, so the delegate's entries and the bar's label
// can be matched to the screen's own entries.
class RecordingScreen : public ViewController {
public:
    RecordingScreen(std::string name, Log& log) : m_name(std::move(name)), m_log(log) { setTitle(m_name); }
    void viewDidLoad() override { m_log.push_back(m_name + ".didLoad"); }
    void viewWillAppear(bool) override { m_log.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { m_log.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { m_log.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { m_log.push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
    // Refers to the fixture's m_log. The fixture declares it before the window that holds the
    // screens, so it is destroyed after that window.
    Log& m_log;
};

// Logs "willShow <title>" and "didShow <title>", using "?" when the shown screen has no title. The
// expected logs below show willShow coming right after the new screen's didLoad and didShow coming
// last.
class RecordingNavigationDelegate : public NavigationControllerDelegate {
public:
    explicit RecordingNavigationDelegate(Log& log) : m_log(log) {}
    void willShowViewController(NavigationController&, ViewController& screen, bool) override {
        m_log.push_back("willShow " + screen.title().value_or("?"));
    }
    void didShowViewController(NavigationController&, ViewController& screen, bool) override {
        m_log.push_back("didShow " + screen.title().value_or("?"));
    }

private:
    Log& m_log;
};

class NavigationTest : public ::testing::Test {
protected:
    // Every screen writes to the one log, so a single expectation can check the order of calls
    // across the old screen, the new screen and the delegate.
    std::shared_ptr<RecordingScreen> screen(const std::string& name) {
        return std::make_shared<RecordingScreen>(name, m_log);
    }
    // A navigation controller with `root`, as the root of a visible window.
    std::shared_ptr<NavigationController> showStack(std::shared_ptr<ViewController> root) {
        auto navigation = std::make_shared<NavigationController>(std::move(root));
        // The delegate is attached before the window takes the controller, so the first
        // appearance's "willShow A" and "didShow A" are recorded too.
        navigation->setDelegate(&m_delegate);
        m_window.setRootViewController(navigation);
        m_window.makeKeyAndVisible();
        return navigation;
    }
    // Returns the entries so far and leaves the log empty, so each expectation sees only the calls
    // made by the step just before it.
    Log takeLog() { return std::exchange(m_log, {}); }

    // Declared first, so it is constructed before the delegate and window and destroyed after
    // them.
    TestPlatform m_platform;
    Log m_log;
    RecordingNavigationDelegate m_delegate{m_log};
    // Sized to the main screen. The geometry checks below expect that to be 320 by 480.
    Window m_window{Screen::mainScreen().bounds()};
};

TEST_F(NavigationTest, pushPopAndPopToRootCallTheLifecycleInOrder) {
    auto a = screen("A");
    auto navigation = showStack(a);
    // Nothing lies below the root, so only its load and appear calls run, wrapped by the
    // delegate's willShow and didShow.
    EXPECT_EQ(takeLog(), (Log{"A.didLoad", "willShow A", "A.willAppear", "A.didAppear", "didShow A"}));

    navigation->pushViewController(screen("B"), false);
    // A push loads the new screen, then interleaves the old screen's disappear calls with the new
    // screen's appear calls: will before did, old before new.
    EXPECT_EQ(takeLog(), (Log{"B.didLoad", "willShow B", "A.willDisappear", "B.willAppear", "A.didDisappear",
                              "B.didAppear", "didShow B"}));
    auto c = screen("C");
    navigation->pushViewController(c, false);
    takeLog();
    EXPECT_EQ(navigation->topViewController(), c);
    EXPECT_EQ(c->navigationController(), navigation.get());

    // Returns the popped screens bottom to top, here B then C, so the former top is last.
    auto popped = navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped.back(), c);
    EXPECT_EQ(takeLog(),
              (Log{"willShow A", "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear", "didShow A"}))
        << "the screen between gets no calls";
    // A screen taken off the stack no longer reports a navigation controller.
    EXPECT_EQ(c->navigationController(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // On a one-screen stack, pop returns null and popToRoot returns an empty list, and the next
    // check shows that neither logs anything.
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr) << "the root stays";
    EXPECT_TRUE(navigation->popToRootViewControllerAnimated(false).empty());
    EXPECT_TRUE(takeLog().empty());

    // The popped screen C can be pushed again, and a single pop then logs the same sequence as the
    // popToRoot above.
    navigation->pushViewController(c, false);
    takeLog();
    EXPECT_EQ(navigation->popViewControllerAnimated(false), c);
    EXPECT_EQ(takeLog(),
              (Log{"willShow A", "C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear", "didShow A"}));
    // After the pop, the root's view is shown and the popped screen's view is hidden.
    EXPECT_TRUE(a->view()->isVisible());
    EXPECT_FALSE(c->view()->isVisible());
}

TEST_F(NavigationTest, barShowsTheTopScreensTitleAndItemsAndTheirTapsReachTheActions) {
    auto navigation = showStack(screen("JOV Voting Login"));
    NavigationBar& bar = navigation->navigationBar();
    EXPECT_EQ(bar.titleLabel()->text(), "JOV Voting Login");
    // On the root there is no back button and no items, so both bar buttons are hidden.
    EXPECT_FALSE(bar.leftButton()->isVisible());
    EXPECT_FALSE(bar.rightButton()->isVisible());

    int next = 0;
    int logout = 0;
    auto candidates = screen("Candidates");
    navigation->pushViewController(candidates, false);
    auto nextItem = BarButtonItem::initWithTitle("Next", BarButtonItemStyle::Plain, [&] { ++next; });
    // Items are set after the push, while the screen is shown, and the bar still picks them up at
    // once.
    candidates->navigationItem().setRightBarButtonItem(nextItem);
    candidates->navigationItem().setLeftBarButtonItem(
        BarButtonItem::initWithTitle("Logout", BarButtonItemStyle::Plain, [&] { ++logout; }));
    EXPECT_EQ(bar.titleLabel()->text(), "Candidates");
    EXPECT_EQ(bar.leftButton()->text(), "Logout");
    EXPECT_EQ(bar.rightButton()->text(), "Next");
    EXPECT_FALSE(bar.showsBackButton()) << "a left item takes the back button's place";

    // Disabling the item disables the bar's button, so the click below never reaches the action
    // and next stays 0.
    nextItem->setEnabled(false);
    EXPECT_FALSE(bar.rightButton()->isEnabled());
    QTest::mouseClick(bar.rightButton(), Qt::LeftButton);
    EXPECT_EQ(next, 0);
    nextItem->setEnabled(true);
    EXPECT_TRUE(bar.rightButton()->isEnabled());
    QTest::mouseClick(bar.rightButton(), Qt::LeftButton);
    QTest::mouseClick(bar.leftButton(), Qt::LeftButton);
    EXPECT_EQ(next, 1);
    EXPECT_EQ(logout, 1);
    EXPECT_EQ(navigation->topViewController(), candidates) << "a left item's tap is its action, not a pop";

    // A title change on the shown screen reaches the bar's label without a push or pop.
    candidates->setTitle("Renamed");
    EXPECT_EQ(bar.titleLabel()->text(), "Renamed");
    navigation->popViewControllerAnimated(false);
    EXPECT_EQ(bar.titleLabel()->text(), "JOV Voting Login");
    EXPECT_FALSE(bar.rightButton()->isVisible());
    EXPECT_GE(bar.height(), 44);
    EXPECT_GE(bar.rightButton()->height(), 44) << "bar buttons are tall enough to tap";
}

TEST_F(NavigationTest, backButtonComesFromTheScreenBelowAndPops) {
    auto login = screen("Login");
    auto navigation = showStack(login);
    NavigationBar& bar = navigation->navigationBar();

    auto next = screen("Next screen");
    navigation->pushViewController(next, false);
    EXPECT_TRUE(bar.showsBackButton());
    EXPECT_EQ(bar.leftButton()->text(), "Login") << "without a back item: the title of the screen below";

    // The back item belongs to the screen below (login), not to the pushed screen. Its empty
    // action does not stop the tap from popping.
    login->navigationItem().setBackBarButtonItem(BarButtonItem::initWithTitle("Back", BarButtonItemStyle::Plain, {}));
    EXPECT_EQ(bar.leftButton()->text(), "Back");
    takeLog();

    // Tapping the back button logs the same sequence as popViewControllerAnimated.
    QTest::mouseClick(bar.leftButton(), Qt::LeftButton);
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_EQ(takeLog(), (Log{"willShow Login", "Next screen.willDisappear", "Login.willAppear",
                              "Next screen.didDisappear", "Login.didAppear", "didShow Login"}));
    EXPECT_FALSE(bar.leftButton()->isVisible()) << "no back button on the root";
}

TEST_F(NavigationTest, hiddenBackButtonIsNotShown) {
    auto navigation = showStack(screen("Login"));
    NavigationBar& bar = navigation->navigationBar();
    auto complete = screen("Vote Complete");
    // Set before the push, so the back button is hidden from the moment the screen first shows.
    complete->navigationItem().setHidesBackButton(true);
    navigation->pushViewController(complete, false);
    EXPECT_FALSE(bar.leftButton()->isVisible());

    complete->navigationItem().setHidesBackButton(false);
    EXPECT_TRUE(bar.leftButton()->isVisible());
    complete->navigationItem().setHidesBackButton(true);
    EXPECT_FALSE(bar.leftButton()->isVisible()) << "a change while shown shows at once";
}

TEST_F(NavigationTest, newRootDiscardsTheOldStackAndItsScreens) {
    std::weak_ptr<NavigationController> oldStack;
    std::weak_ptr<ViewController> oldRoot;
    std::weak_ptr<ViewController> oldTop;
    {
        auto navigation = showStack(screen("Old root"));
        auto top = screen("Old top");
        navigation->pushViewController(top, false);
        oldStack = navigation;
        oldRoot = navigation->viewControllers().front();
        oldTop = top;
    }
    takeLog();
    auto fresh = std::make_shared<NavigationController>(screen("New root"));
    // The old top gets its disappear calls and the new root loads and appears. There are no
    // willShow or didShow entries because fresh has no delegate, and the old root logs nothing
    // because it was not on screen.
    m_window.setRootViewController(fresh);
    EXPECT_EQ(takeLog(), (Log{"Old top.willDisappear", "Old top.didDisappear", "New root.didLoad",
                              "New root.willAppear", "New root.didAppear"}));
    // All three weak pointers have expired, so replacing the window's root released the last owner
    // of the old stack and its screens.
    EXPECT_TRUE(oldStack.expired());
    EXPECT_TRUE(oldRoot.expired());
    EXPECT_TRUE(oldTop.expired());
    EXPECT_EQ(fresh->navigationBar().titleLabel()->text(), "New root");
    EXPECT_TRUE(fresh->view()->isVisible());
}

TEST_F(NavigationTest, stackBuiltOffScreenAppearsWhenItsWindowIsShown) {
    // Built with no root and filled by pushes before any window holds it.
    auto navigation = std::make_shared<NavigationController>();
    navigation->navigationBar().setBarStyle(BarStyle::Black);
    auto first = screen("First");
    navigation->pushViewController(first, false);
    navigation->pushViewController(screen("Shown"), false);
    EXPECT_TRUE(takeLog().empty()) << "nothing appears while the stack is not on screen";
    EXPECT_FALSE(first->isViewLoaded());

    Window window(Screen::mainScreen().bounds());
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();
    // Only the top screen loads and appears, once the window is shown. The bar style set while off
    // screen is kept.
    EXPECT_EQ(takeLog(), (Log{"Shown.didLoad", "Shown.willAppear", "Shown.didAppear"}));
    EXPECT_FALSE(first->isViewLoaded()) << "only the top screen's view is built";
    EXPECT_EQ(navigation->navigationBar().titleLabel()->text(), "Shown");
    EXPECT_EQ(navigation->navigationBar().barStyle(), BarStyle::Black);
    window.makeKeyAndVisible();
    EXPECT_TRUE(takeLog().empty()) << "making the key window key again changes nothing";
}

TEST_F(NavigationTest, animatedPushSlidesInThenCompletes) {
    auto a = screen("A");
    auto navigation = showStack(a);
    // With animations on, the push below returns while the slide is still running.
    View::setAnimationsEnabled(true);
    auto b = screen("B");
    takeLog();
    navigation->pushViewController(b, true);
    EXPECT_TRUE(navigation->isTransitioning());
    // The will-calls run at once, and the did-calls and didShow wait until the slide ends.
    EXPECT_EQ(takeLog(), (Log{"B.didLoad", "willShow B", "A.willDisappear", "B.willAppear"}));
    // Waits up to 5000 ms for the slide to finish before checking the rest of the log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigation->isTransitioning(); }, 5000));
    EXPECT_EQ(takeLog(), (Log{"A.didDisappear", "B.didAppear", "didShow B"}));
    EXPECT_EQ(b->view()->geometry(), QRect(0, 0, 320, 480));
    EXPECT_FALSE(a->view()->isVisible());

    // A pop asked for during a slide finishes the slide first.
    navigation->popViewControllerAnimated(true);
    navigation->pushViewController(screen("C"), true);
    // Straight after both calls the stack already holds A and C: B has been removed and C added
    // while the slides are still running.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !navigation->isTransitioning(); }, 5000));
    EXPECT_EQ(navigation->topViewController()->title(), "C");
    EXPECT_FALSE(b->view()->isVisible());
    EXPECT_TRUE(navigation->topViewController()->view()->isVisible());
}

TEST_F(NavigationTest, opaqueBarPlacesTheScreensBelowIt) {
    auto a = screen("A");
    auto navigation = showStack(a);
    // With the default translucent bar, the screen fills the full 320 by 480 beneath it.
    EXPECT_EQ(a->view()->geometry(), QRect(0, 0, 320, 480)) << "a translucent bar lies over the screen";
    navigation->navigationBar().setTranslucent(false);
    // Once the bar is opaque, the screen starts below the bar's 44 rows and is 480 - 44 = 436
    // tall.
    EXPECT_EQ(a->view()->geometry(), QRect(0, 44, 320, 436));
    auto b = screen("B");
    navigation->pushViewController(b, false);
    EXPECT_EQ(b->view()->geometry(), QRect(0, 44, 320, 436)) << "the bar is shared by the whole stack";
}

TEST_F(NavigationTest, screenViewIsBuiltWhenFirstNeededFromTheFormNamedAfterItsClass) {
    // With no layout name given, nibName is the class name, and that form is where the view comes
    // from.
    auto screen = std::make_shared<PlatformFormController>();
    EXPECT_EQ(screen->nibName(), "PlatformFormController");
    EXPECT_FALSE(screen->isViewLoaded());
    // Looking up an outlet builds the view. Outlets are found by object name and must also match
    // the requested widget type.
    auto* label = screen->outlet<QLabel>("Label_Error");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "From the form");
    EXPECT_NE(screen->outlet<QPushButton>("backToLoginButton"), nullptr);
    EXPECT_EQ(screen->outlet<QPushButton>("Label_Error"), nullptr) << "an outlet of another type is not found";
    EXPECT_EQ(screen->outlet<QLabel>("noSuchOutlet"), nullptr);
    showStack(screen);
    // Showing the screen does not load it again: viewDidLoad has run exactly once, during the
    // outlet lookup.
    EXPECT_EQ(screen->viewDidLoadCalls, 1);

    auto named = std::make_shared<ViewController>(std::string("PlatformFormController"));
    EXPECT_NE(named->outlet<QLabel>("Label_Error"), nullptr) << "a layout name given at construction wins";
    auto plain = std::make_shared<ViewController>();
    EXPECT_EQ(plain->view()->findChildren<QWidget*>().size(), 0) << "no form of that name: an empty view";
}

} // namespace
