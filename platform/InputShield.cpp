/*
 * Each shield installs an application-wide event filter that swallows pointer, touch, key and
 * wheel input aimed at its root widget or anything inside it. One shared screen-wide shield is
 * made on first need and kept, idle once its deadline on the main run loop's clock has passed.
 */
#include "InputShield.h"

#include "RunLoop.h"
#include "Screen.h"

#include <QApplication>
#include <QEvent>

namespace {
// The screen-wide shield and the run-loop time until which it drops input (it stays installed, idle, after).
struct StrayInput {
    QPointer<InputShield> shield;
    double until = 0.0;
};
StrayInput& strayInput() {
    static StrayInput state;
    return state;
}
} // namespace

InputShield::InputShield(QWidget* root) : QObject(root), m_root(root) {
    qApp->installEventFilter(this);
}

InputShield::~InputShield() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool InputShield::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    // Only the shared shield checks the deadline; a shield made directly drops input for as long
    // as it exists.
    if (this == strayInput().shield && !isDroppingStrayInput()) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    return widget != nullptr && m_root != nullptr && (widget == m_root || m_root->isAncestorOf(widget));
}

void InputShield::dropStrayInput() {
    StrayInput& state = strayInput();
    if (!state.shield) {
        // Parented to the host widget, so it dies with it; the QPointer then reads null and a new
        // shield is made.
        state.shield = new InputShield(Screen::mainScreen().hostWidget());
    }
    state.until = RunLoop::main().now() + strayInputSeconds;
}

bool InputShield::isDroppingStrayInput() {
    const StrayInput& state = strayInput();
    return state.shield != nullptr && RunLoop::main().now() < state.until;
}

void InputShield::stopDroppingStrayInput() {
    StrayInput& state = strayInput();
    // Deleting a null pointer does nothing; the destructor removes the application filter.
    delete state.shield.data();
    state.until = 0.0;
}
