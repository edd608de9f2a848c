/*
 * Lays two child screens out side by side in a root view it builds itself: a master pane, a
 * one-point divider and a detail pane. A watcher on the root view calls layoutPanes on every
 * resize and show. layoutPanes reads the orientation from the view's shape and, only when that
 * shape crosses between portrait and landscape, calls hideMaster or showMaster. Those two keep the
 * delegate, the bar button item and the popover in step. Screens given before the view exists are
 * only stored, and are placed when loadView runs.
 */
#include "SplitViewController.h"

#include "BarButtonItem.h"
#include "PopoverController.h"
#include "SplitViewControllerDelegate.h"

#include <QEvent>
#include <QWidget>

// Places the panes again whenever the container's view changes size (a rotation).
class SplitViewController::ResizeWatcher : public QObject {
public:
    // The filter is parented to the root view, so it is deleted with that view; m_owner is a plain
    // reference to the controller.
    ResizeWatcher(SplitViewController& owner, QObject* parent) : QObject(parent), m_owner(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_owner.layoutPanes();
        }
        // Never consumes the event, so the view still handles its own resize and show.
        return QObject::eventFilter(watched, event);
    }

private:
    SplitViewController& m_owner;
};

SplitViewController::SplitViewController() = default;

SplitViewController::~SplitViewController() {
    if (m_popover) {
        // Closes any open popover first, before the screens' views are detached below.
        m_popover->dismissPopoverAnimated(false);
    }
    // The panes' screens own their views; take them out before this view (and the panes) go.
    for (const auto& child : m_children) {
        if (child && child->isViewLoaded()) {
            child->view()->setParent(nullptr);
        }
    }
}

void SplitViewController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("splitView"));
    root->setAttribute(Qt::WA_StyledBackground, true);
    root->setStyleSheet(
        QStringLiteral("#splitView { background-color: #000000; } #divider { background-color: #000000; }"));
    m_masterPane = new QWidget(root);
    m_masterPane->setObjectName(QStringLiteral("masterPane"));
    m_divider = new QWidget(root);
    m_divider->setObjectName(QStringLiteral("divider"));
    m_divider->setAttribute(Qt::WA_StyledBackground, true);
    m_detailPane = new QWidget(root);
    m_detailPane->setObjectName(QStringLiteral("detailPane"));
    m_watcher = new ResizeWatcher(*this, root);
    root->installEventFilter(m_watcher);
    setView(root);
    // m_children is passed by value, so this copy is moved back into m_children and then placed
    // like a fresh list.
    setViewControllers(m_children); // puts screens set before the view existed into their panes
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> viewControllers) {
    m_children = std::move(viewControllers);
    if (!isViewLoaded()) {
        return;
    }
    QWidget* panes[2] = {m_masterPane, m_detailPane};
    // Only the first two screens get panes; any further entries are kept and still receive the
    // appearance calls, but their views are never placed.
    for (std::size_t i = 0; i < 2 && i < m_children.size(); ++i) {
        QWidget* childView = m_children[i]->view();
        childView->setParent(panes[i]);
        childView->setGeometry(panes[i]->rect());
        childView->show();
    }
    layoutPanes();
}

InterfaceOrientation SplitViewController::interfaceOrientation() const {
    if (!isViewLoaded()) {
        return InterfaceOrientation::Portrait;
    }
    const QWidget* root = const_cast<SplitViewController*>(this)->view();
    // A square view counts as portrait. For example, 1024x768 is landscape and 768x1024 is
    // portrait.
    return root->width() > root->height() ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait;
}

ViewController* SplitViewController::master() const {
    return m_children.empty() ? nullptr : m_children[0].get();
}

ViewController* SplitViewController::detail() const {
    return m_children.size() < 2 ? nullptr : m_children[1].get();
}

void SplitViewController::layoutPanes() {
    if (!isViewLoaded() || master() == nullptr) {
        return;
    }
    const bool portrait = interfaceOrientation() == InterfaceOrientation::Portrait;
    // Only a change of shape hides or shows the master, so repeated resizes in one orientation
    // neither re-notify the delegate nor replace the bar button item and popover.
    if (portrait && !m_masterHidden) {
        hideMaster();
    } else if (!portrait && m_masterHidden) {
        showMaster();
    }
    const QRect bounds = view()->rect();
    if (m_masterHidden) {
        m_masterPane->hide();
        m_divider->hide();
        m_detailPane->setGeometry(bounds);
    } else {
        // For example, a 1024x768 view gives the master 0..319, the divider x=320 one point wide,
        // and the detail pane x=321 with width 703; the max keeps that width at 0 when the view is
        // narrower than 321.
        m_masterPane->setGeometry(0, 0, masterWidth, bounds.height());
        m_divider->setGeometry(masterWidth, 0, 1, bounds.height());
        m_detailPane->setGeometry(masterWidth + 1, 0, std::max(0, bounds.width() - masterWidth - 1), bounds.height());
        m_masterPane->show();
        m_divider->show();
    }
    // Each direct child of a pane (the placed screen view) is stretched to fill its pane after
    // every layout.
    for (QWidget* pane : {m_masterPane.data(), m_detailPane.data()}) {
        for (QWidget* child : pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            child->setGeometry(pane->rect());
        }
    }
}

void SplitViewController::hideMaster() {
    m_masterHidden = true;
    // The item's action captures this, so tapping it calls back into this controller.
    m_barButtonItem =
        BarButtonItem::initWithTitle("Master", BarButtonItemStyle::Bordered, [this] { presentMasterPopover(); });
    m_popover = std::make_shared<PopoverController>(m_children[0]);
    if (m_delegate != nullptr) {
        // The delegate is told only after the item and popover exist, so it can put the item on a
        // bar straight away.
        m_delegate->willHideViewController(*this, *m_children[0], m_barButtonItem, m_popover);
    }
}

void SplitViewController::showMaster() {
    if (m_delegate != nullptr) {
        // The delegate is told before the item is released, so it receives the same item it was
        // handed on hiding.
        m_delegate->willShowViewController(*this, *m_children[0], m_barButtonItem);
    }
    if (m_popover) {
        m_popover->dismissPopoverAnimated(false);
    }
    m_popover.reset();
    m_barButtonItem.reset();
    m_masterHidden = false;
    // Back into its pane.
    QWidget* masterView = m_children[0]->view();
    // Wherever the master's view is at this point, it is moved back under the master pane and
    // sized to it.
    masterView->setParent(m_masterPane);
    masterView->setGeometry(m_masterPane->rect());
    masterView->show();
}

void SplitViewController::presentMasterPopover() {
    // Does nothing while the master is shown (no popover) or when the popover is already open.
    if (!m_popover || m_popover->isPopoverVisible()) {
        return;
    }
    // Below the detail pane's bar, so that the button that opened it stays in sight.
    m_popover->presentInView(view(), QPoint(8, 48), masterWidth);
}

void SplitViewController::beginAppearance(bool appearing, bool animated) {
    // Runs the base class first, then passes the same flags to every stored screen in order.
    ViewController::beginAppearance(appearing, animated);
    for (const auto& child : m_children) {
        child->beginAppearance(appearing, animated);
    }
}

void SplitViewController::endAppearance(bool appearing, bool animated) {
    ViewController::endAppearance(appearing, animated);
    for (const auto& child : m_children) {
        child->endAppearance(appearing, animated);
    }
}
