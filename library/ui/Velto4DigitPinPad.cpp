/*
 * A four-box PIN display on top of VeltoPinPadBase. addPinDisplaytoPinPadView builds the boxes
 * from the registered form and keeps guarded pointers to them. drawPin refreshes each box's mask
 * and the group's screen-reader name from m_pin and m_codeName. allowPadKeypress and
 * updatePinFromBackspace decide what the base may add and when it clears.
 */
#include "Velto4DigitPinPad.h"

#include "Accessibility.h"
#include "Button.h"
#include "FormRegistry.h"
#include "View.h"
#include "ui_Velto4DigitPinPad.h"

#include <QPushButton>

JOV_REGISTER_FORM(Velto4DigitPinPad);

namespace {
constexpr std::size_t digitCount = 4;
}

Velto4DigitPinPad::Velto4DigitPinPad(QWidget* parent) : VeltoPinPadBase(parent) {}

void Velto4DigitPinPad::addPinDisplaytoPinPadView(QWidget* pinDisplayArea) {
    auto* boxes = new QWidget;
    boxes->setObjectName(QStringLiteral("pinDigits"));
    Accessibility::setRole(boxes, QAccessible::StaticText);
    m_boxes = boxes;
    FormRegistry::setupForm("Velto4DigitPinPad", boxes);
    for (std::size_t n = 0; n < digitCount; ++n) {
        // findChild yields null for a missing button, and drawPin skips null boxes.
        m_pinDigits[n] = boxes->findChild<QPushButton*>(QStringLiteral("pinDigit%1").arg(n + 1));
    }
    if (pinDisplayArea != nullptr) {
        View::addSubview(pinDisplayArea, boxes);
    } else {
        // With no display area the boxes are deleted and the guarded pointers become null, so
        // later drawPin calls change nothing.
        delete boxes;
    }
}

void Velto4DigitPinPad::drawPin() {
    for (std::size_t n = 0; n < digitCount; ++n) {
        if (QPushButton* box = m_pinDigits[n]) {
            box->setAttribute(Qt::WA_TransparentForMouseEvents, true); // the boxes only display
            Button::setTitle(box, m_pin.size() > n ? maskCharacter : "", ControlState::Normal);
        }
    }
    if (m_boxes) {
        const QString name = QString::fromStdString(m_codeName);
        m_boxes->setAccessibleName(
            m_pin.empty() ? name + QStringLiteral(", no digits typed")
                          : QStringLiteral("%1, %2 of %3 digits typed").arg(name).arg(m_pin.size()).arg(digitCount));
    }
}

void Velto4DigitPinPad::setCodeName(const std::string& codeName) {
    m_codeName = codeName;
    drawPin();
}

bool Velto4DigitPinPad::allowPadKeypress() const {
    return m_pin.size() < digitCount;
}

void Velto4DigitPinPad::updatePinFromBackspace() {
    m_pin.clear();
}
