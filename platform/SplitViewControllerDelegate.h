#pragma once

#include <memory>

class BarButtonItem;
class PopoverController;
class SplitViewController;
class ViewController;

// Told when a split view hides its master pane (portrait) and shows it again (landscape). Defaults do nothing.
class SplitViewControllerDelegate {
public:
    virtual ~SplitViewControllerDelegate() = default;
    // splitViewController:willHideViewController:withBarButtonItem:forPopoverController: the item opens the
    // master in the popover when tapped; the delegate usually puts it on the detail pane's bar.
    virtual void willHideViewController(SplitViewController& splitViewController, ViewController& master,
                                        const std::shared_ptr<BarButtonItem>& barButtonItem,
                                        const std::shared_ptr<PopoverController>& popoverController) {
        (void)splitViewController;
        (void)master;
        (void)barButtonItem;
        (void)popoverController;
    }
    // splitViewController:willShowViewController:invalidatingBarButtonItem: the item stops being valid.
    virtual void willShowViewController(SplitViewController& splitViewController, ViewController& master,
                                        const std::shared_ptr<BarButtonItem>& barButtonItem) {
        (void)splitViewController;
        (void)master;
        (void)barButtonItem;
    }
};
