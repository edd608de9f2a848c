// The split view turned between landscape and portrait by resizing its view, as a rotation does: where the
// master's bar button goes, what it is titled, and that a popover never outlives the screen.
#include "VeltoSplitViewController.h"
#include "BarButtonItem.h"
#include "NavigationController.h"
#include "PopoverController.h"
#include "View.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The view's object name is set to the title, so the view can be found by name in the widget tree.
std::shared_ptr<ViewController> screenTitled(const std::string& title) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle(title);
    screen->view()->setObjectName(QString::fromStdString(title));
    return screen;
}

// A subclass whose set-up puts a first screen on each stack, as a real one would.
class TwoPaneScreen : public VeltoSplitViewController {
public:
    using VeltoSplitViewController::VeltoSplitViewController;
    // Counts calls and records whether both navigation stacks exist while `viewControllers()` is
    // still empty. Each stack gets a first screen, so the master has a title for the button and
    // the detail stack has a top screen to carry it.
    void initSplitViewController() override {
        ++setUps;
        sawPanesBeforeTheContainer = left() && right() && viewControllers().empty();
        left()->pushViewController(screenTitled("Members"), false);
        right()->pushViewController(screenTitled("Details"), false);
    }
    int setUps = 0;
    bool sawPanesBeforeTheContainer = false;
};

const QSize landscape(1024, 768);
const QSize portrait(768, 1024);

class SplitViewTest : public ::testing::Test {
protected:
    // Animations are off so pane moves finish at once. The view is sized to landscape before it
    // appears, so the first layout is landscape. The begin and end appearance calls bracket the
    // show as a presentation would.
    void SetUp() override {
        View::setAnimationsEnabled(false);
        m_split = VeltoSplitViewController::initWithSession<TwoPaneScreen>(nullptr);
        m_split->view()->resize(landscape);
        m_split->beginAppearance(true, false);
        m_split->view()->show();
        m_split->endAppearance(true, false);
    }
    void TearDown() override { m_split->view()->hide(); }

    // Resizing alone stands in for the turn: the 1024x768 size gives landscape and 768x1024 gives
    // portrait.
    void turn(QSize size) { m_split->view()->resize(size); }
    // In portrait the master's button goes on the detail stack's top screen as its left bar
    // button. This returns nullptr when there is none.
    std::shared_ptr<BarButtonItem> detailButton() {
        return m_split->right()->topViewController()->navigationItem().leftBarButtonItem();
    }

    std::shared_ptr<TwoPaneScreen> m_split;
};

TEST_F(SplitViewTest, builtWithBothStacksBeforeTheContainerAndShownInLandscapeWithoutButton) {
    EXPECT_EQ(m_split->setUps, 1);
    EXPECT_TRUE(m_split->sawPanesBeforeTheContainer);
    ASSERT_EQ(m_split->viewControllers().size(), 2u);
    EXPECT_EQ(m_split->viewControllers()[0], m_split->left());
    EXPECT_EQ(m_split->viewControllers()[1], m_split->right());
    EXPECT_EQ(m_split->left()->delegate(), m_split.get());
    EXPECT_EQ(detailButton(), nullptr);
    EXPECT_EQ(m_split->popoverController(), nullptr);
    EXPECT_TRUE(m_split->view()->findChild<QWidget*>("masterPane")->isVisible());
}

// Turning to portrait hides the master pane, adds a button titled from the master's top screen and
// creates a popover. Triggering the button shows the master inside the popover.
TEST_F(SplitViewTest, portraitPutsAButtonTitledAfterTheMastersScreenThatOpensItInAPopover) {
    turn(portrait);
    ASSERT_NE(detailButton(), nullptr);
    EXPECT_EQ(detailButton()->title(), "Members");
    ASSERT_NE(m_split->popoverController(), nullptr);
    EXPECT_FALSE(m_split->view()->findChild<QWidget*>("masterPane")->isVisible());

    detailButton()->trigger();
    EXPECT_TRUE(m_split->popoverController()->isPopoverVisible());
    EXPECT_TRUE(m_split->left()->view()->isVisible()) << "the master shows in the popover";
}

// The button title follows the master's top screen, changing from "Members" to "Committee". A new
// detail screen does not receive the button; it stays on the first detail screen.
TEST_F(SplitViewTest, pushingOnTheMasterRetitlesTheButtonAndPushingOnTheDetailLeavesItBehind) {
    turn(portrait);
    const auto button = detailButton();
    const auto firstDetail = m_split->right()->topViewController();

    m_split->left()->pushViewController(screenTitled("Committee"), false);
    EXPECT_EQ(button->title(), "Committee");

    m_split->right()->pushViewController(screenTitled("Candidate"), false);
    EXPECT_EQ(detailButton(), nullptr) << "the new detail screen has no master button";
    EXPECT_EQ(firstDetail->navigationItem().leftBarButtonItem(), button) << "it stays where it was put";
}

// Landscape removes the button and drops the popover, even a visible one. The master's view is
// moved back under the "masterPane" widget.
TEST_F(SplitViewTest, backToLandscapeRemovesTheButtonAndForgetsThePopover) {
    turn(portrait);
    detailButton()->trigger();
    turn(landscape);
    EXPECT_EQ(detailButton(), nullptr);
    EXPECT_EQ(m_split->popoverController(), nullptr);
    EXPECT_TRUE(m_split->left()->view()->isVisible()) << "the master is back in its pane";
    EXPECT_EQ(m_split->left()->view()->parentWidget()->objectName(), "masterPane");
}

// Disappearing hides a visible popover but keeps the controller.
TEST_F(SplitViewTest, leavingTheScreenDismissesAVisiblePopover) {
    turn(portrait);
    detailButton()->trigger();
    const auto popover = m_split->popoverController();
    ASSERT_TRUE(popover->isPopoverVisible());

    m_split->beginAppearance(false, true);
    m_split->endAppearance(false, true);

    EXPECT_FALSE(popover->isPopoverVisible());
    EXPECT_EQ(m_split->popoverController(), popover) << "kept until the master shows again";
}

// Called directly with a null button: the popover is stored and no button is placed anywhere.
TEST_F(SplitViewTest, hideNotificationWithoutAButtonOnlyRecordsThePopover) {
    auto popover = std::make_shared<PopoverController>(m_split->left());
    m_split->willHideViewController(*m_split, *m_split->left(), nullptr, popover);
    EXPECT_EQ(m_split->popoverController(), popover);
    EXPECT_EQ(detailButton(), nullptr);
}

// This holds for a plain VeltoSplitViewController with no subclass hook.
TEST(SplitViewOrientations, everyOrientationIsAllowed) {
    auto split = VeltoSplitViewController::initWithSession<VeltoSplitViewController>(nullptr);
    for (auto orientation : {InterfaceOrientation::Portrait, InterfaceOrientation::PortraitUpsideDown,
                             InterfaceOrientation::LandscapeLeft, InterfaceOrientation::LandscapeRight}) {
        EXPECT_TRUE(split->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

} // namespace
