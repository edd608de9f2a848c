#pragma once

#include "NavigationItem.h"
#include "PlatformTypes.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class NavigationController;

// A screen: a view built when first needed, the appearance calls, a title and a navigation item.
//
// View loading: view() builds the view on first use with loadView(), then calls viewDidLoad(). The default
// loadView() builds a QWidget from the interface file registered under nibName() (FormRegistry): the name
// given at construction, or else the class's own name, so a class Foo gets resources/ui/Foo.ui. Outlets are
// found by objectName: outlet<QLabel>("Label_Error"). Without a registered form the view is an empty widget.
//
// Appearance: viewWillAppear/viewDidAppear when the view comes on screen (pushed, uncovered by a pop, or its
// window made visible); viewWillDisappear/viewDidDisappear when it leaves. The containers call them; every
// override runs the base's first (they are empty here).
//
// Ownership: shared; a navigation controller holds the screens on its stack. The view (and every widget in
// it) belongs to the controller and goes with it.
class ViewController {
public:
    // initWithNibName:bundle: (plain init is both absent). The bundle is accepted and ignored: every layout is
    // compiled into the program.
    explicit ViewController(std::optional<std::string> nibName = std::nullopt,
                            std::optional<std::string> bundle = std::nullopt);
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The root view; loads it first when needed.
    QWidget* view();
    bool isViewLoaded() const { return !m_view.isNull(); }
    // Drops the view (its widgets with it), then calls viewDidUnload; view() loads it anew.
    void unloadView();

    // The layout name: as given at construction, else the class's name.
    std::string nibName() const;

    // The widget named `name` in the view (loading it), or null when none of that type has that name.
    template <class T> T* outlet(const char* name) { return view()->findChild<T*>(QString::fromLatin1(name)); }

    // The title; also the navigation item's title (setTitle sets both).
    const std::optional<std::string>& title() const { return m_navigationItem.title(); }
    void setTitle(const std::optional<std::string>& title) { m_navigationItem.setTitle(title); }
    NavigationItem& navigationItem() { return m_navigationItem; }

    // The navigation controller whose stack holds this screen, or null. Non-owning.
    NavigationController* navigationController() const { return m_navigationController; }

    // Every orientation, in the base; the client's screens answer Portrait only.
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation);

    // Lifecycle hooks, empty here.
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewDidUnload() {}
    // Called after a controller stored in an interface archive has been decoded.
    virtual void awakeFromNib() {}

    // Appearance as the containers drive it (Window, NavigationController). Public for containers only.
    virtual void beginAppearance(bool appearing, bool animated);
    virtual void endAppearance(bool appearing, bool animated);
    bool isOnScreen() const { return m_onScreen; }
    void setNavigationController(NavigationController* navigationController) {
        m_navigationController = navigationController;
    }

protected:
    // Builds the view; overrides call setView().
    virtual void loadView();
    void setView(QWidget* view);

private:
    std::optional<std::string> m_nibName;
    QPointer<QWidget> m_view;
    NavigationItem m_navigationItem;
    NavigationController* m_navigationController = nullptr;
    bool m_onScreen = false;
};
