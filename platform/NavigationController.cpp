/*
 * Keeps a stack of screens under one shared navigation bar. Push and pop change the stack first
 * and then call transition. When the controller is not showing, transition only tidies the stack.
 * Otherwise it starts the appearance calls, puts the incoming view into the content widget and
 * records a Pending that finishTransition completes, either at once or when the slide ends. Every
 * push and pop finishes any running transition first, so at most one Pending exists. loadView
 * builds the content widget and bar lazily, and layoutScreens runs on resize and on a translucency
 * change.
 */
#include "NavigationController.h"

#include "InputShield.h"
#include "NavigationControllerDelegate.h"
#include "View.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

namespace {
// Duration of the push and pop slide, in milliseconds.
constexpr int kSlideMs = 300;

// Calls back when the watched widget is resized.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        (void)watched;
        if (event->type() == QEvent::Resize) {
            m_onResize();
        }
        // Returning false lets the resize go on to the watched widget; the filter only observes.
        return false;
    }

private:
    std::function<void()> m_onResize;
};

// The keyboard's focus goes to the screen that has come on top (its view, so that Tab reaches its first
// control and keys it handles itself arrive), unless it is already within it.
void focusScreen(ViewController& controller) {
    // An unloaded view is not focused, so focusing never loads a view.
    if (!controller.isViewLoaded()) {
        return;
    }
    QWidget* view = controller.view();
    QWidget* focused = view->window()->focusWidget();
    if (focused == nullptr || (focused != view && !view->isAncestorOf(focused))) {
        view->setFocus(Qt::OtherFocusReason);
    }
}

void detachView(ViewController& controller) {
    // Only loaded views are touched. Unparenting keeps the view from being deleted along with this
    // controller's view.
    if (controller.isViewLoaded()) {
        QWidget* view = controller.view();
        view->hide();
        view->setParent(nullptr);
    }
}
} // namespace

NavigationController::NavigationController() = default;

NavigationController::NavigationController(std::shared_ptr<ViewController> rootViewController) {
    if (rootViewController) {
        rootViewController->setNavigationController(this);
        m_stack.push_back(std::move(rootViewController));
    }
}

NavigationController::~NavigationController() {
    // The slide is disconnected before stopping so that its finished signal cannot call
    // finishTransition during destruction.
    if (m_slide) {
        m_slide->disconnect();
        m_slide->stop();
    }
    for (auto& connection : m_itemConnections) {
        QObject::disconnect(connection);
    }
    // The screens may outlive the stack (a screen keeps the next one): they must not keep a pointer to it,
    // nor have their views deleted with its view.
    for (auto& screen : m_stack) {
        screen->setNavigationController(nullptr);
        detachView(*screen);
    }
    if (m_pending) {
        // The pending from-screen may already be off the stack; the pointer is cleared only where
        // it still names this controller.
        for (auto* screen : {m_pending->from.get(), m_pending->to.get()}) {
            if (screen != nullptr && screen->navigationController() == this) {
                screen->setNavigationController(nullptr);
            }
            if (screen != nullptr) {
                detachView(*screen);
            }
        }
    }
}

void NavigationController::loadView() {
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("navigationView"));
    m_content = new QWidget(root);
    m_content->setObjectName(QStringLiteral("navigationContent"));
    m_bar = new NavigationBar(root);
    QObject::connect(m_bar, &NavigationBar::backTapped, m_bar, [this] { popViewControllerAnimated(true); });
    QObject::connect(m_bar, &NavigationBar::translucencyChanged, m_bar, [this] { layoutScreens(); });
    root->installEventFilter(new ResizeWatcher(root, [this] { layoutScreens(); }));
    // The starting size before any parent lays the view out; screenFrame falls back to the same
    // 320×480.
    root->resize(320, 480);
    setView(root);
    layoutScreens();
}

NavigationBar& NavigationController::navigationBar() {
    // Loads the view if needed, since m_bar exists only after loadView.
    view();
    return *m_bar;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
    return m_stack.empty() ? nullptr : m_stack.back();
}

bool NavigationController::isTransitioning() const {
    // m_slide is cleared in finishTransition, so a finished or abandoned animation never counts.
    return m_slide && m_slide->state() == QAbstractAnimation::Running;
}

bool NavigationController::isIgnoringInput() const {
    return m_inputShield != nullptr;
}

QRect NavigationController::screenFrame() const {
    const QWidget* root = m_content ? m_content->parentWidget() : nullptr;
    const QSize size = root ? root->size() : QSize(320, 480);
    // Opaque bar: screens sit below it. For a 320×480 root this gives (0,44,320,436); translucent
    // gives the whole 320×480.
    if (m_bar && !m_bar->isTranslucent()) {
        return QRect(0, NavigationBar::barHeight, size.width(), size.height() - NavigationBar::barHeight);
    }
    return QRect(QPoint(0, 0), size);
}

void NavigationController::layoutScreens() {
    if (!m_content) {
        return;
    }
    QWidget* root = m_content->parentWidget();
    m_content->setGeometry(root->rect());
    m_bar->setGeometry(0, 0, root->width(), NavigationBar::barHeight);
    m_bar->raise();
    if (isTransitioning()) {
        return; // the slide places the views; its end lays them out
    }
    const QRect frame = screenFrame();
    for (auto& screen : m_stack) {
        // Views that were detached or parented elsewhere keep their geometry.
        if (screen->isViewLoaded() && screen->view()->parentWidget() == m_content) {
            screen->view()->setGeometry(frame);
        }
    }
}

void NavigationController::updateBar() {
    if (!m_bar) {
        return;
    }
    // Follow the items of the top screen and of the one below it (whose back item the bar shows).
    for (auto& connection : m_itemConnections) {
        QObject::disconnect(connection);
    }
    m_itemConnections.clear();
    auto top = topViewController();
    if (!top) {
        m_bar->showItem(nullptr, std::nullopt, nullptr);
        return;
    }
    NavigationItem& item = top->navigationItem();
    m_itemConnections.push_back(QObject::connect(&item, &NavigationItem::changed, m_bar, [this] { updateBar(); }));
    std::optional<std::string> backTitle;
    BarButtonItem* back = nullptr;
    // Back title order: the back item's title, then the screen below's non-empty title, then
    // "Back".
    if (m_stack.size() > 1 && !item.hidesBackButton()) {
        ViewController& below = *m_stack[m_stack.size() - 2];
        m_itemConnections.push_back(
            QObject::connect(&below.navigationItem(), &NavigationItem::changed, m_bar, [this] { updateBar(); }));
        back = below.navigationItem().backBarButtonItem().get();
        if (back != nullptr && back->title()) {
            backTitle = back->title();
        } else if (below.title() && !below.title()->empty()) {
            backTitle = below.title();
        } else {
            backTitle = "Back";
        }
    }
    m_bar->showItem(&item, backTitle, back);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> viewController, bool animated) {
    if (!viewController) {
        return;
    }
    // Completes any pending transition before the stack changes, so Pending always describes one
    // step.
    finishTransition();
    auto from = topViewController();
    viewController->setNavigationController(this);
    m_stack.push_back(viewController);
    transition(from, viewController, true, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated) {
    finishTransition();
    // The root is never popped: with fewer than two screens nothing changes and null is returned.
    if (m_stack.size() < 2) {
        return nullptr;
    }
    auto popped = m_stack.back();
    m_stack.pop_back();
    transition(popped, m_stack.back(), false, animated);
    return popped;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated) {
    finishTransition();
    std::vector<std::shared_ptr<ViewController>> popped;
    if (m_stack.size() < 2) {
        return popped;
    }
    // With stack [A,B,C,D], popped is [B,C,D] and the stack is [A]. B and C are detached here, and
    // only D slides off to A.
    popped.assign(m_stack.begin() + 1, m_stack.end());
    m_stack.resize(1);
    // Only the top screen leaves visibly; those between it and the root get no calls.
    for (std::size_t i = 0; i + 1 < popped.size(); ++i) {
        popped[i]->setNavigationController(nullptr);
        detachView(*popped[i]);
    }
    transition(popped.back(), m_stack.front(), false, animated);
    return popped;
}

void NavigationController::transition(const std::shared_ptr<ViewController>& from,
                                      const std::shared_ptr<ViewController>& to, bool forward, bool animated) {
    if (!isOnScreen() || !isViewLoaded()) {
        // Not showing: only the stack changed. The top appears when this controller does.
        if (from && (std::find(m_stack.begin(), m_stack.end(), from) == m_stack.end())) {
            from->setNavigationController(nullptr);
            detachView(*from);
        }
        if (isViewLoaded()) {
            updateBar();
        }
        return;
    }
    // A slide needs both screens and enabled animations; otherwise the transition completes
    // immediately.
    const bool slide = animated && View::areAnimationsEnabled() && from && to;
    // The incoming view is fetched before the delegate is told, so it is loaded first.
    QWidget* toView = to ? to->view() : nullptr; // viewDidLoad on first use, before anything else
    if (to && m_delegate != nullptr) {
        m_delegate->willShowViewController(*this, *to, animated);
    }
    if (from) {
        from->beginAppearance(false, animated);
    }
    if (to) {
        toView->setParent(m_content);
        toView->setGeometry(screenFrame());
        toView->show();
        to->beginAppearance(true, animated);
    }
    updateBar();
    // Recorded for finishTransition, which sends the ending appearance calls and the delegate's
    // didShow.
    m_pending = Pending{from, to, animated};

    if (!slide) {
        finishTransition();
        return;
    }
    QWidget* fromView = from->view();
    const QRect frame = screenFrame();
    const int w = frame.width();
    // A push slides the new view over the old one; a pop slides the leaving view off the top. The
    // bar stays above both.
    if (forward) {
        toView->raise();
    } else {
        fromView->raise();
    }
    m_bar->raise();
    // One shield is kept across slides; it is deleted only after the last slide ends.
    if (!m_inputShield) {
        m_inputShield = new InputShield(m_content->parentWidget());
    }
    auto* animation = new QVariantAnimation(m_content);
    m_slide = animation;
    animation->setDuration(kSlideMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    QPointer<QWidget> fromGuard(fromView);
    QPointer<QWidget> toGuard(toView);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [fromGuard, toGuard, frame, w, forward](const QVariant& value) {
                         const double t = value.toDouble();
                         // The covered screen moves a third of the way, the covering one all the way.
                         const int coverX = forward ? static_cast<int>(w * (1.0 - t)) : static_cast<int>(w * t);
                         const int underX =
                             forward ? static_cast<int>(-w * 0.3 * t) : static_cast<int>(-w * 0.3 * (1.0 - t));
                         QWidget* cover = forward ? toGuard.data() : fromGuard.data();
                         QWidget* under = forward ? fromGuard.data() : toGuard.data();
                         if (cover != nullptr) {
                             cover->move(frame.x() + coverX, frame.y());
                         }
                         if (under != nullptr) {
                             under->move(frame.x() + underX, frame.y());
                         }
                     });
    // The end of the slide completes the transition exactly as the non-animated path does.
    QObject::connect(animation, &QVariantAnimation::finished, animation, [this] { finishTransition(); });
    animation->start();
}

void NavigationController::finishTransition() {
    if (m_slide) {
        QVariantAnimation* slide = m_slide.data();
        // Cleared before stopping, so isTransitioning is false from here on. Disconnecting keeps
        // finished from re-entering.
        m_slide = nullptr;
        slide->disconnect();
        slide->stop();
        slide->deleteLater();
        // Taps queued before the slide ended still go nowhere: the shield goes once they have been handled,
        // unless another slide has begun meanwhile.
        QTimer::singleShot(0, m_inputShield.data(), [this] {
            if (!isTransitioning() && m_inputShield) {
                delete m_inputShield.data();
            }
        });
    }
    if (!m_pending) {
        return;
    }
    // Copied and reset before any callback, so a push or pop made from endAppearance or the
    // delegate finds no Pending.
    const Pending pending = *m_pending;
    m_pending.reset();
    const QRect frame = screenFrame();
    if (pending.to && pending.to->isViewLoaded()) {
        pending.to->view()->setGeometry(frame);
    }
    if (pending.from) {
        if (pending.from->isViewLoaded()) {
            pending.from->view()->hide();
            // The slide may have left the view offset; it is moved back to the frame origin while
            // hidden.
            pending.from->view()->move(frame.topLeft());
        }
        pending.from->endAppearance(false, pending.animated);
        // A screen no longer on the stack drops its link to this controller and its view.
        if (std::find(m_stack.begin(), m_stack.end(), pending.from) == m_stack.end()) {
            pending.from->setNavigationController(nullptr);
            detachView(*pending.from);
        }
    }
    if (pending.to) {
        // Focus moves to the new top before its endAppearance runs.
        focusScreen(*pending.to);
        pending.to->endAppearance(true, pending.animated);
        if (m_delegate != nullptr) {
            m_delegate->didShowViewController(*this, *pending.to, pending.animated);
        }
    }
}

void NavigationController::beginAppearance(bool appearing, bool animated) {
    ViewController::beginAppearance(appearing, animated);
    // Any half-done transition finishes before this controller's own appearance is forwarded to
    // the top screen.
    finishTransition();
    auto top = topViewController();
    if (!top) {
        if (appearing) {
            updateBar();
        }
        return;
    }
    if (appearing) {
        QWidget* topView = top->view();
        if (m_delegate != nullptr) {
            m_delegate->willShowViewController(*this, *top, animated);
        }
        // Only the top screen's view is shown.
        for (auto& screen : m_stack) {
            if (screen != top && screen->isViewLoaded()) {
                screen->view()->hide();
            }
        }
        topView->setParent(m_content);
        topView->setGeometry(screenFrame());
        topView->show();
        top->beginAppearance(true, animated);
        updateBar();
    } else {
        top->beginAppearance(false, animated);
    }
}

void NavigationController::endAppearance(bool appearing, bool animated) {
    auto top = topViewController();
    if (top) {
        if (appearing) {
            focusScreen(*top);
        }
        // The top screen ends its appearance before this controller's base endAppearance.
        top->endAppearance(appearing, animated);
        if (appearing && m_delegate != nullptr) {
            m_delegate->didShowViewController(*this, *top, animated);
        }
    }
    ViewController::endAppearance(appearing, animated);
}
