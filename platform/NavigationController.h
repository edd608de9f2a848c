#pragma once

#include "NavigationBar.h"
#include "ViewController.h"

#include <QPointer>

#include <memory>
#include <vector>

class NavigationControllerDelegate;
class QVariantAnimation;

// A stack of screens under one navigation bar. Push slides the new screen in from the right, pop slides the
// top one out (0.3 s; at once when not animated or when View::areAnimationsEnabled() is false, as in tests).
//
// Appearance order of a push (B over A, on screen): B.viewDidLoad (first time), delegate willShow(B),
// A.viewWillDisappear, B.viewWillAppear, then once the slide ends A.viewDidDisappear, B.viewDidAppear, delegate
// didShow(B). A pop and popToRoot mirror it (the screens in between get no calls). While the controller is
// not on screen (not yet in a visible window) pushes and pops only change the stack; the top screen appears
// when the window is made visible. A transition requested during a slide finishes the slide first.
//
// One tap, one action: from the start of a slide until the events queued by its end have been handled, taps
// and keys meant for the screens and the bar are dropped. A second tap queued while a statement ran, or given
// during the slide, reaches neither the screen that is leaving nor the one not yet fully shown.
class NavigationController : public ViewController {
public:
    // init: an empty stack.
    NavigationController();
    // initWithRootViewController:
    explicit NavigationController(std::shared_ptr<ViewController> rootViewController);
    ~NavigationController() override;

    void pushViewController(std::shared_ptr<ViewController> viewController, bool animated);
    // The screen taken off, or null when only the root (or nothing) is on the stack.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    // The screens taken off, top last; empty when the root is already on top.
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);

    std::shared_ptr<ViewController> topViewController() const;
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_stack; }

    // The bar (loads the view).
    NavigationBar& navigationBar();
    // Non-owning.
    NavigationControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(NavigationControllerDelegate* delegate) { m_delegate = delegate; }

    // True while a slide is running.
    bool isTransitioning() const;
    // True while taps and keys for this stack are dropped (a slide, and what was queued before its end).
    bool isIgnoringInput() const;

    void beginAppearance(bool appearing, bool animated) override;
    void endAppearance(bool appearing, bool animated) override;

protected:
    void loadView() override;

private:
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to,
                    bool forward, bool animated);
    void finishTransition();
    void updateBar();
    void layoutScreens();
    QRect screenFrame() const;

    std::vector<std::shared_ptr<ViewController>> m_stack;
    NavigationControllerDelegate* m_delegate = nullptr;
    QPointer<NavigationBar> m_bar;
    QPointer<QWidget> m_content;
    QPointer<QVariantAnimation> m_slide;
    QPointer<QObject> m_inputShield; // filters the application's events while input is ignored
    struct Pending {
        std::shared_ptr<ViewController> from;
        std::shared_ptr<ViewController> to;
        bool animated = false;
    };
    std::optional<Pending> m_pending;                       // the transition whose end calls are still due
    std::vector<QMetaObject::Connection> m_itemConnections; // to the navigation items the bar shows
};
