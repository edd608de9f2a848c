#pragma once

#include "PlatformTypes.h"
#include "ViewController.h"

#include <QPointer>

#include <memory>
#include <vector>

class BarButtonItem;
class PopoverController;
class SplitViewControllerDelegate;

// A container of two screens side by side: the master pane (320 points wide) on the left, a divider, and the
// detail pane filling the rest. The orientation follows the container's view: wider than high is landscape.
// In portrait the master pane is hidden; the delegate is told first and given a bar button item that opens
// the master in a popover, and the popover controller. Back in landscape the delegate is told that the master
// shows again (the item stops being valid), any popover is closed and the master returns to its pane.
//
// Children by objectName: "masterPane", "divider", "detailPane".
class SplitViewController : public ViewController {
public:
    static constexpr int masterWidth = 320;

    SplitViewController();
    ~SplitViewController() override;

    // The two panes, master first, detail second.
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> viewControllers);
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return m_children; }

    // Non-owning.
    SplitViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(SplitViewControllerDelegate* delegate) { m_delegate = delegate; }

    InterfaceOrientation interfaceOrientation() const;
    bool isMasterHidden() const { return m_masterHidden; }
    // The item and popover handed out while the master is hidden (null otherwise).
    const std::shared_ptr<BarButtonItem>& barButtonItem() const { return m_barButtonItem; }
    const std::shared_ptr<PopoverController>& popoverController() const { return m_popover; }

    void beginAppearance(bool appearing, bool animated) override;
    void endAppearance(bool appearing, bool animated) override;

protected:
    void loadView() override;

private:
    class ResizeWatcher;
    // Hides or shows the master for the view's current shape, then places the panes.
    void layoutPanes();
    void hideMaster();
    void showMaster();
    void presentMasterPopover();
    ViewController* master() const;
    ViewController* detail() const;

    std::vector<std::shared_ptr<ViewController>> m_children;
    SplitViewControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_masterPane;
    QPointer<QWidget> m_divider;
    QPointer<QWidget> m_detailPane;
    ResizeWatcher* m_watcher = nullptr; // owned by the view
    bool m_masterHidden = false;
    std::shared_ptr<BarButtonItem> m_barButtonItem;
    std::shared_ptr<PopoverController> m_popover;
};
