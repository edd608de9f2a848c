#pragma once

class NavigationController;
class ViewController;

// Told by a navigation controller about the screen it is about to show / has shown. Defaults do nothing.
class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // navigationController:willShowViewController:animated: before the screen's viewWillAppear.
    virtual void willShowViewController(NavigationController& navigationController, ViewController& viewController,
                                        bool animated) {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
    // navigationController:didShowViewController:animated: after its viewDidAppear.
    virtual void didShowViewController(NavigationController& navigationController, ViewController& viewController,
                                       bool animated) {
        (void)navigationController;
        (void)viewController;
        (void)animated;
    }
};
