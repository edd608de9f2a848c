/*
 * Draws a keyboard focus ring and routes keys within one host window. An application-wide event
 * filter sees every press: a touch hides the ring, the first key shows it, keys under a visible
 * alert go to the alert's buttons, and Enter clicks the focused button. focusChanged feeds
 * follow(), which moves a second filter onto the focused control so its moves, resizes and
 * visibility changes re-place the ring.
 */
#include "KeyboardFocus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace {

class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("keyboardFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // With a width of 4, each band is 2 pixels: the yellow one covers the outer 2, which lie
        // outside the control because placeRing widens it by 2 per side, and the black one the
        // next 2, over the control's own edge.
        const int half = KeyboardFocus::ringWidth / 2;
        painter.setPen(QPen(QColor(255, 212, 0), half));
        painter.drawRect(QRectF(rect()).adjusted(half / 2.0, half / 2.0, -half / 2.0, -half / 2.0));
        painter.setPen(QPen(Qt::black, half));
        painter.drawRect(QRectF(rect()).adjusted(half * 1.5, half * 1.5, -half * 1.5, -half * 1.5));
    }
};

// A control the keys can reach: it takes the focus from Tab and is shown.
bool isKeyboardControl(const QWidget* widget) {
    // Needs Tab in the focus policy, so StrongFocus and TabFocus count but ClickFocus alone does
    // not.
    return widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisible();
}

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

} // namespace

KeyboardFocus::KeyboardFocus(QWidget* host, QWidget* alertLayer)
    : QObject(host), m_host(host), m_alertLayer(alertLayer), m_ring(new FocusRing(host)) {
    qApp->installEventFilter(this);
    QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
}

KeyboardFocus::~KeyboardFocus() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool KeyboardFocus::alertUp() const {
    return m_alertLayer && m_alertLayer->isVisible();
}

bool KeyboardFocus::cycleAlertButtons(bool forward) {
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* button : m_alertLayer->findChildren<QAbstractButton*>()) {
        if (isKeyboardControl(button)) {
            buttons.push_back(button);
        }
    }
    if (buttons.empty()) {
        return false;
    }
    // Sorting by object name makes the cycle order independent of the order findChildren returns.
    std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->objectName() < b->objectName(); // alertButton0, alertButton1, ...
    });
    auto at = std::find(buttons.begin(), buttons.end(), QApplication::focusWidget());
    // When the focus is on none of the buttons, the first one takes it in either direction;
    // otherwise the index wraps, e.g. with 3 buttons going back from index 0 gives (0 + 3 - 1) % 3
    // = 2.
    std::size_t next = 0;
    if (at != buttons.end()) {
        const auto index = static_cast<std::size_t>(at - buttons.begin());
        next = forward ? (index + 1) % buttons.size() : (index + buttons.size() - 1) % buttons.size();
    }
    buttons[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool KeyboardFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_focused.data() && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                                        event->type() == QEvent::Hide || event->type() == QEvent::Show)) {
        placeRing();
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        // A touch: the ring goes until the keyboard is used again.
        if (m_keyboardInUse) {
            m_keyboardInUse = false;
            placeRing();
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys to widgets of other top-level windows pass through untouched.
    if (widget == nullptr || m_host.isNull() || widget->window() != m_host.data()) {
        return false;
    }
    if (!m_keyboardInUse) {
        m_keyboardInUse = true;
        placeRing();
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (alertUp() && !m_alertLayer->isAncestorOf(widget)) {
        // What lies under an alert takes no keys: the first key brings the focus to the alert's buttons.
        cycleAlertButtons(true);
        // The key is consumed, so an Enter or Space aimed below does not also press anything
        // there.
        return true;
    }
    if (alertUp() && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
        // Backtab or Shift+Tab moves back; with no reachable alert button the key is not consumed.
        return cycleAlertButtons(key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier) == 0);
    }
    // Enter presses the focused button as Space does (a button on its own only answers Space).
    if (isEnter(key->key())) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button != nullptr && button->hasFocus() && button->isEnabled() && button->isVisible()) {
            button->click();
            return true;
        }
    }
    return false;
}

void KeyboardFocus::follow(QWidget* focused) {
    if (m_focused) {
        m_focused->removeEventFilter(this);
    }
    // Only a keyboard-reachable control of the host window is followed; focus anywhere else clears
    // m_focused and so hides the ring.
    m_focused = (focused != nullptr && m_host && focused->window() == m_host.data() && isKeyboardControl(focused))
                    ? focused
                    : nullptr;
    if (m_focused) {
        m_focused->installEventFilter(this);
    }
    placeRing();
}

void KeyboardFocus::placeRing() {
    if (!m_ring) {
        return;
    }
    if (!m_keyboardInUse || !m_focused || !m_focused->isVisible()) {
        m_ring->hide();
        return;
    }
    // Maps the control's origin into host coordinates, widens the box by half the ring width on
    // each side and clips it to the host, so a control touching the window edge gets a cut ring.
    const QRect box(m_focused->mapTo(m_host.data(), QPoint(0, 0)), m_focused->size());
    m_ring->setGeometry(
        box.adjusted(-ringWidth / 2, -ringWidth / 2, ringWidth / 2, ringWidth / 2).intersected(m_host->rect()));
    m_ring->show();
    m_ring->raise();
    m_ring->update();
}
