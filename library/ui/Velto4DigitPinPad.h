#pragma once

#include "VeltoPinPadBase.h"

#include <QPointer>
#include <QPushButton>

#include <string>

// A PIN pad that shows the code as four boxes with one mask character each and takes keys while the code is
// shorter than four characters (a key of several characters is taken whole, so the code may end longer).
// Backspace clears the whole code. To a screen reader the boxes are one text that counts the characters typed
// ("Code, 2 of 4 digits typed"), never what they are.
class Velto4DigitPinPad : public VeltoPinPadBase {
    Q_OBJECT
public:
    // What a box shows for a typed character.
    static constexpr const char* maskCharacter = "\u2022";

    explicit Velto4DigitPinPad(QWidget* parent = nullptr);

    // Builds the four boxes from the layout "Velto4DigitPinPad" into the display area.
    void addPinDisplaytoPinPadView(QWidget* pinDisplayArea) override;
    // Box n shows the mask once the code has at least n characters, else nothing.
    void drawPin() override;
    bool allowPadKeypress() const override;
    void updatePinFromBackspace() override;

    // What the code is called when the boxes are read out ("Code" unless set).
    void setCodeName(const std::string& codeName);
    // The boxes as a screen reader reads them.
    QWidget* pinDigits() const { return m_boxes; }

    QPushButton* pinDigit1() const { return m_pinDigits[0]; }
    QPushButton* pinDigit2() const { return m_pinDigits[1]; }
    QPushButton* pinDigit3() const { return m_pinDigits[2]; }
    QPushButton* pinDigit4() const { return m_pinDigits[3]; }

private:
    QPointer<QPushButton> m_pinDigits[4];
    QPointer<QWidget> m_boxes;
    std::string m_codeName = "Code";
};
