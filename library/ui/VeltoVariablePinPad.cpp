/*
 * A concrete PIN pad that accepts any number of keys and shows the code in clear on a disabled
 * push button. Backspace empties the whole code. pinDisplay narrows the base's display widget to
 * that button.
 */
#include "VeltoVariablePinPad.h"

#include "Button.h"
#include "Font.h"
#include "View.h"

#include <QPushButton>

VeltoVariablePinPad::VeltoVariablePinPad(QWidget* parent) : VeltoPinPadBase(parent) {}

void VeltoVariablePinPad::addPinDisplaytoPinPadView(QWidget* pinDisplayArea) {
    auto* button = new QPushButton;
    button->setObjectName(QStringLiteral("pinDisplayButton"));
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(10, 0, 300, 70);
    Button::setTitleFont(button, Font::systemFontOfSize(pinFontSize));
    Button::setTitleColor(button, Color::blackColor(), ControlState::Normal);
    // Disabled, and with no focus, so the button only displays.
    Button::setEnabled(button, false);
    // The button becomes the display even when there is no area, so drawPin still has a button to
    // update.
    setPinDisplay(button);
    if (pinDisplayArea != nullptr) {
        View::addSubview(pinDisplayArea, button);
    }
}

void VeltoVariablePinPad::drawPin() {
    // Before set-up, the display found in the layout may not be a push button. The cast then gives
    // null and nothing is drawn.
    if (QPushButton* button = pinDisplay()) {
        Button::setTitle(button, m_pin, ControlState::Normal);
    }
}

bool VeltoVariablePinPad::allowPadKeypress() const {
    // There is no length limit. For example, six taps of 1 to 6 give "123456".
    return true;
}

void VeltoVariablePinPad::updatePinFromBackspace() {
    // The whole code goes, so "1234" becomes "".
    m_pin.clear();
}

QPushButton* VeltoVariablePinPad::pinDisplay() const {
    return qobject_cast<QPushButton*>(VeltoPinPadBase::pinDisplay());
}
