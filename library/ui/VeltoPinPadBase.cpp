/*
 * Turns VeltoPinEntry into a widget. setupView loads the layout once, finds the display area,
 * message and prompt by name, wires the keys and hands the display area to the concrete pad. The
 * pad hooks here only throw VeltoMissingMethodImplementation. On submit, the pad asks the delegate
 * whether to validate, then whether the code is valid. It then reports success, or shows the
 * message and shakes itself.
 */
#include "VeltoPinPadBase.h"

#include "FormRegistry.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoPinPadDelegate.h"
#include "View.h"
#include "ui_VeltoPinPadBase.h"

#include <QLabel>

JOV_REGISTER_FORM(VeltoPinPadBase);

VeltoPinPadBase::VeltoPinPadBase(QWidget* parent) : QWidget(parent) {}

VeltoPinPadBase::~VeltoPinPadBase() = default;

void VeltoPinPadBase::awakeFromNib() {
    setupView();
}

void VeltoPinPadBase::addPinDisplaytoPinPadView(QWidget* pinDisplayArea) {
    (void)pinDisplayArea;
    throw VeltoMissingMethodImplementation("addPinDisplay must be implemented in the VeltoPinPadBase subclass");
}

void VeltoPinPadBase::drawPin() {
    throw VeltoMissingMethodImplementation("drawPin must be implemented in the VeltoPinPadBase subclass");
}

bool VeltoPinPadBase::allowPadKeypress() const {
    throw VeltoMissingMethodImplementation("allowPadKeypress must be implemented in the VeltoPinPadBase subclass");
}

void VeltoPinPadBase::updatePinFromBackspace() {
    throw VeltoMissingMethodImplementation(
        "updatePinFromBackspace must be implemented in the VeltoPinPadBase subclass");
}

void VeltoPinPadBase::setupView() {
    if (m_setUp) {
        return;
    }
    // The flag is set before any work, so a second call made during set-up returns at once.
    m_setUp = true;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("pinPadContent"));
    FormRegistry::setupForm("VeltoPinPadBase", content);
    // findChild gives null for a name the layout lacks. The helpers used below accept null.
    m_pinDisplay = content->findChild<QWidget*>(QStringLiteral("pinDisplay"));
    m_invalidPinMessage = content->findChild<QLabel*>(QStringLiteral("invalidPinMessage"));
    m_pinPrompt = content->findChild<QLabel*>(QStringLiteral("pinPrompt"));
    announceInvalidPinMessage(m_invalidPinMessage);
    connectPinKeys(content);
    if (m_pinDisplay) {
        View::setCornerRadius(m_pinDisplay, 10.0);
        View::setClipsToBounds(m_pinDisplay, true);
    }
    // The area may be null here, and the concrete pad must handle that.
    addPinDisplaytoPinPadView(m_pinDisplay);
    View::addSubview(this, content);
    // The code is cleared but not drawn, because drawPin is not called here.
    m_pin.clear();
}

void VeltoPinPadBase::displayInvalidPin() {
    showInvalidPinMessage(m_invalidPinMessage, 0);
    shakeView(this);
}

void VeltoPinPadBase::resetInvalidPin() {
    hideInvalidPinMessage(m_invalidPinMessage);
}

void VeltoPinPadBase::pinPanSubmit(QAbstractButton* sender) {
    (void)sender;
    // With no delegate, or when shouldValidatePIN answers false, the pad shows no message, does
    // not shake and keeps the code.
    if (m_delegate == nullptr || !m_delegate->shouldValidatePIN()) {
        return;
    }
    // The code goes to the delegate exactly as typed, even if it is empty.
    if (m_delegate->isPinValid(m_pin)) {
        m_delegate->validPinSubmitted();
    } else {
        displayInvalidPin();
    }
}
