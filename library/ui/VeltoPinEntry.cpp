/*
 * Holds the key-by-key rules for entering a numeric code. A digit key, backspace and reset each
 * change m_pin or leave it alone, then redraw through drawPin and hide any refusal through
 * resetInvalidPin, so a key that is taken clears an old refused-code message. connectPinKeys finds
 * buttons by name under a root and wires them to those actions. The static helpers show, hide and
 * announce the refused-code label and shake a view, and they do nothing for a null label.
 */
#include "VeltoPinEntry.h"

#include "Accessibility.h"
#include "Label.h"
#include "View.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

void VeltoPinEntry::pinPadKeypress(QAbstractButton* sender) {
    // The check runs before anything is appended, so a pad that is full keeps its code, its
    // display and any message it is showing.
    if (!allowPadKeypress()) {
        return;
    }
    if (sender != nullptr) {
        // The whole title is appended. For example, key "7" turns "12" into "127". A null sender
        // appends nothing but still redraws and hides the message.
        m_pin += sender->text().toStdString();
    }
    drawPin();
    resetInvalidPin();
}

void VeltoPinEntry::pinPadBackspace(QAbstractButton* sender) {
    (void)sender;
    // The hook decides how much backspace removes. The redraw runs after it, so the display
    // matches the shortened code.
    updatePinFromBackspace();
    drawPin();
    resetInvalidPin();
}

void VeltoPinEntry::resetPinPad() {
    m_pin.clear();
    drawPin();
    resetInvalidPin();
}

void VeltoPinEntry::connectPinKeys(QWidget* root) {
    // Each key sends its action with itself as sender; the connection goes with the key.
    const auto connectKey = [root](const QString& name, auto action) {
        // A key missing from the layout is skipped without an error.
        if (auto* key = root->findChild<QPushButton*>(name)) {
            // Passing key as the context object drops the connection when the key is destroyed.
            // The lambda captures key so the action receives it as sender.
            QObject::connect(key, &QPushButton::clicked, key, [key, action] { action(key); });
        }
    };
    for (int digit = 0; digit <= 9; ++digit) {
        connectKey(QStringLiteral("key%1").arg(digit), [this](QAbstractButton* key) { pinPadKeypress(key); });
    }
    connectKey(QStringLiteral("keyBackspace"), [this](QAbstractButton* key) { pinPadBackspace(key); });
    connectKey(QStringLiteral("keySubmit"), [this](QAbstractButton* key) { pinPanSubmit(key); });
}

void VeltoPinEntry::showInvalidPinMessage(QLabel* message, int numberOfLines) {
    if (message == nullptr) {
        return;
    }
    Label::setAdjustsFontSizeToFitWidth(message, true);
    Label::setNumberOfLines(message, numberOfLines);
    Label::setHidden(message, false);
    // The label is announced only after it is unhidden.
    Accessibility::announce(message);
}

void VeltoPinEntry::announceInvalidPinMessage(QLabel* message) {
    if (message != nullptr) {
        Accessibility::setRole(message, QAccessible::Notification);
    }
}

void VeltoPinEntry::hideInvalidPinMessage(QLabel* message) {
    if (message != nullptr) {
        Label::setHidden(message, true);
    }
}

void VeltoPinEntry::shakeView(QWidget* view) {
    View::shake(view);
}
