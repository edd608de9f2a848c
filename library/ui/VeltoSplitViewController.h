#pragma once

#include "NavigationControllerDelegate.h"
#include "SplitViewController.h"
#include "SplitViewControllerDelegate.h"

#include <memory>
#include <type_traits>

class NavigationController;
class VeltoPGSession;

// The base of a tablet screen in two panes, each a navigation stack of its own: `left` (master) and `right`
// (detail). While the container hides the master (portrait), the bar button that opens it in a popover sits on
// the left of the detail pane's visible screen, titled after the master's visible screen and retitled whenever
// the master stack shows another; when the master shows again (landscape) the button goes. The button stays on
// the detail screen that was visible when the master was hidden, even if others are pushed over it. A popover
// never outlives the screen's disappearance. It carries the database session for its subclasses.
//
// Made with initWithSession<T>(session): the container, the session, both stacks (this controller the left
// one's delegate), then the subclass's initSplitViewController, then the panes and the delegate. Subclasses
// inherit the constructor (`using VeltoSplitViewController::VeltoSplitViewController;`).
class VeltoSplitViewController : public SplitViewController,
                                 public SplitViewControllerDelegate,
                                 public NavigationControllerDelegate {
protected:
    class ConstructionKey {
        friend class VeltoSplitViewController;
        ConstructionKey() = default;
    };

public:
    template <class T> static std::shared_ptr<T> initWithSession(std::shared_ptr<VeltoPGSession> session) {
        static_assert(std::is_base_of_v<VeltoSplitViewController, T>, "T must be a VeltoSplitViewController");
        auto controller = std::make_shared<T>(ConstructionKey{});
        static_cast<VeltoSplitViewController&>(*controller).setUp(std::move(session));
        return controller;
    }

    explicit VeltoSplitViewController(ConstructionKey);
    ~VeltoSplitViewController() override;

    // Set-up hook for subclasses: `left` and `right` exist, the container does not have them yet. Empty here.
    virtual void initSplitViewController() {}
    // Dismisses the master popover, animated, when it is on screen.
    void closePopover();
    // The container's step, then closePopover.
    void viewWillDisappear(bool animated) override;
    // Every orientation.
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // --- The container's notifications
    void willHideViewController(SplitViewController& splitViewController, ViewController& master,
                                const std::shared_ptr<BarButtonItem>& barButtonItem,
                                const std::shared_ptr<PopoverController>& popoverController) override;
    void willShowViewController(SplitViewController& splitViewController, ViewController& master,
                                const std::shared_ptr<BarButtonItem>& barButtonItem) override;
    // --- The master stack's notification: the detail's master button takes the title of the screen coming up.
    void willShowViewController(NavigationController& navigationController, ViewController& viewController,
                                bool animated) override;

    const std::shared_ptr<VeltoPGSession>& session() const { return m_session; }
    void setSession(std::shared_ptr<VeltoPGSession> session) { m_session = std::move(session); }
    const std::shared_ptr<NavigationController>& left() const { return m_left; }
    void setLeft(std::shared_ptr<NavigationController> left) { m_left = std::move(left); }
    const std::shared_ptr<NavigationController>& right() const { return m_right; }
    void setRight(std::shared_ptr<NavigationController> right) { m_right = std::move(right); }
    const std::shared_ptr<PopoverController>& popoverController() const { return m_popoverController; }
    void setPopoverController(std::shared_ptr<PopoverController> popover) { m_popoverController = std::move(popover); }

private:
    void setUp(std::shared_ptr<VeltoPGSession> session);
    // The navigation item of the detail stack's visible screen, or null.
    NavigationItem* detailNavigationItem() const;

    std::shared_ptr<VeltoPGSession> m_session;
    std::shared_ptr<NavigationController> m_left;
    std::shared_ptr<NavigationController> m_right;
    std::shared_ptr<PopoverController> m_popoverController;
};
