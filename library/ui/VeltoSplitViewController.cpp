/*
 * Builds the master and detail navigation stacks and listens to the container and to the master
 * stack. It uses those notifications to place, title and remove the bar button that opens a hidden
 * master in a popover. m_popoverController holds the popover only from the hide notification to
 * the show notification, and closePopover uses it when the screen disappears. setUp runs only from
 * initWithSession, after construction, so initSplitViewController reaches the subclass override.
 */
#include "VeltoSplitViewController.h"

#include "BarButtonItem.h"
#include "NavigationController.h"
#include "PopoverController.h"

VeltoSplitViewController::VeltoSplitViewController(ConstructionKey) {}

VeltoSplitViewController::~VeltoSplitViewController() {
    // The left stack is shared and may outlive this controller, so it stops reporting to it here.
    if (m_left) {
        m_left->setDelegate(nullptr);
    }
}

void VeltoSplitViewController::setUp(std::shared_ptr<VeltoPGSession> session) {
    m_session = std::move(session);
    // Both stacks exist before the hook runs, but the container does not hold them until
    // setViewControllers.
    m_left = std::make_shared<NavigationController>();
    m_left->setDelegate(this);
    m_right = std::make_shared<NavigationController>();
    initSplitViewController();
    // The first pane is the master and the second is the detail.
    setViewControllers({m_left, m_right});
    setDelegate(this);
}

void VeltoSplitViewController::closePopover() {
    // The popover is dismissed only when one is held and on screen. A hidden one is left alone.
    if (m_popoverController && m_popoverController->isPopoverVisible()) {
        m_popoverController->dismissPopoverAnimated(true);
    }
}

void VeltoSplitViewController::viewWillDisappear(bool animated) {
    SplitViewController::viewWillDisappear(animated);
    closePopover();
}

bool VeltoSplitViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    (void)orientation;
    return true;
}

NavigationItem* VeltoSplitViewController::detailNavigationItem() const {
    // Gives null when there is no detail stack or it has no top screen.
    const auto visible = m_right ? m_right->topViewController() : nullptr;
    return visible ? &visible->navigationItem() : nullptr;
}

void VeltoSplitViewController::willHideViewController(SplitViewController& splitViewController, ViewController& master,
                                                      const std::shared_ptr<BarButtonItem>& barButtonItem,
                                                      const std::shared_ptr<PopoverController>& popoverController) {
    (void)splitViewController;
    // Without a button nothing is placed or titled, but the popover is still kept.
    if (barButtonItem) {
        // When the master is a navigation stack, the button takes the title of its top screen.
        // Otherwise it takes the master's own title. For example, a master stack topped by
        // "Precincts" gives a button titled "Precincts".
        auto* navigation = dynamic_cast<NavigationController*>(&master);
        const auto visible = navigation ? navigation->topViewController() : nullptr;
        barButtonItem->setTitle(visible ? visible->title() : master.title());
        // Only the detail screen visible now gets the button. Screens pushed later do not.
        if (NavigationItem* item = detailNavigationItem()) {
            item->setLeftBarButtonItem(barButtonItem);
        }
    }
    // Kept so closePopover can dismiss it.
    m_popoverController = popoverController;
}

void VeltoSplitViewController::willShowViewController(SplitViewController& splitViewController, ViewController& master,
                                                      const std::shared_ptr<BarButtonItem>& barButtonItem) {
    (void)splitViewController;
    (void)master;
    if (barButtonItem) {
        if (NavigationItem* item = detailNavigationItem()) {
            item->setLeftBarButtonItem(nullptr);
        }
    }
    // The master is visible again, so there is no popover to dismiss.
    m_popoverController.reset();
}

void VeltoSplitViewController::willShowViewController(NavigationController& navigationController,
                                                      ViewController& viewController, bool animated) {
    (void)navigationController;
    (void)animated;
    if (NavigationItem* item = detailNavigationItem()) {
        // Any left button the visible detail screen carries is retitled, whether or not the master
        // is hidden.
        if (const auto& button = item->leftBarButtonItem()) {
            button->setTitle(viewController.title());
        }
    }
}
