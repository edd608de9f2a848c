#pragma once

#include "VeltoPinPadBase.h"

class QPushButton;

// A PIN pad that shows the code in clear digits on one display button and takes any number of keys. Backspace
// clears the whole code.
class VeltoVariablePinPad : public VeltoPinPadBase {
    Q_OBJECT
public:
    static constexpr double pinFontSize = 34.0;

    explicit VeltoVariablePinPad(QWidget* parent = nullptr);

    // Creates the display button (10, 0, 300 × 70 in the display area, black 34-point title, disabled so that
    // it only displays), puts it into the area and makes it the pad's pinDisplay.
    void addPinDisplaytoPinPadView(QWidget* pinDisplayArea) override;
    // The button's title is the code, in clear.
    void drawPin() override;
    bool allowPadKeypress() const override;
    void updatePinFromBackspace() override;

    // The display button (null before set-up).
    QPushButton* pinDisplay() const;
};
