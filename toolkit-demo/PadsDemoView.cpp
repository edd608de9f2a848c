/*
 * Builds the PIN pad demo, with two pads side by side and a shared status label below them. Each
 * pad gets its own CodeChecker as delegate. Both checkers refer to the same status label, which
 * names the pad whose code was accepted.
 */
#include "PadsDemoView.h"

#include "Label.h"
#include "Velto4DigitPinPad.h"
#include "VeltoVariablePinPad.h"

#include <QLabel>

// status is bound by reference to the view's m_status, because the label is made only at the end
// of the view's constructor; the checkers see the pointer once it is set.
PadsDemoView::CodeChecker::CodeChecker(std::string code, std::string padName, QLabel*& status)
    : m_code(std::move(code)), m_padName(std::move(padName)), m_status(status) {}

bool PadsDemoView::CodeChecker::isPinValid(const std::string& pin) {
    // Exact match only: for the variable pad "246" and "24680" both give false.
    return pin == m_code;
}

void PadsDemoView::CodeChecker::validPinSubmitted() {
    // The label is null until the constructor has made it, so an accepted code before then changes
    // nothing.
    if (m_status != nullptr) {
        m_status->setText(QString::fromStdString(m_padName + ": code accepted"));
    }
}

PadsDemoView::PadsDemoView(QWidget* parent)
    : QWidget(parent), m_fourDigitChecker("1234", "4-digit pad", m_status),
      m_variableChecker("2468", "Variable pad", m_status) {
    setObjectName(QStringLiteral("padsDemo"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#padsDemo { background-color: #12303A; }"));
    resize(680, 490);
    m_fourDigitPad = VeltoPinPadBase::initWithFrame<Velto4DigitPinPad>(QRect(10, 10, 320, 430), this);
    m_fourDigitPad->setObjectName(QStringLiteral("fourDigitPad"));
    m_fourDigitPad->setDelegate(&m_fourDigitChecker);
    Label::setText(m_fourDigitPad->pinPrompt(), "4-digit PIN (1234)");
    m_variablePad = VeltoPinPadBase::initWithFrame<VeltoVariablePinPad>(QRect(350, 10, 320, 430), this);
    m_variablePad->setObjectName(QStringLiteral("variablePad"));
    m_variablePad->setDelegate(&m_variableChecker);
    Label::setText(m_variablePad->pinPrompt(), "Any length (2468)");
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("padsStatus"));
    m_status->setGeometry(10, 448, 660, 32);
    m_status->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 16px;"));
    m_status->setAlignment(Qt::AlignCenter);
    // The label starts with instructions and is overwritten only by an accepted code.
    m_status->setText(QStringLiteral("Type a code and tap OK; Clear empties it"));
}
