#pragma once

#include <string>

class QAbstractButton;
class QLabel;
class QWidget;

// The rules of typing a numeric code key by key, shared by the PIN pads and by any screen that carries its own
// keypad with the same rules (the login screen): the code so far, the key and backspace actions, the reset, the
// refused-code message and the shake. What differs between them stays in four hooks: how the code is drawn,
// whether one more key may be added, what backspace removes, and how the refused-code message is hidden.
//
// Keys are found by name in a layout (connectPinKeys): "key0" to "key9" are digit keys whose title is what they
// add, "keyBackspace" and "keySubmit" the other two.
class VeltoPinEntry {
public:
    virtual ~VeltoPinEntry() = default;

    // --- Hooks
    virtual void drawPin() = 0;
    virtual bool allowPadKeypress() const = 0;
    virtual void updatePinFromBackspace() = 0;
    virtual void resetInvalidPin() = 0;
    // The submit key's action: each user decides what validates the code.
    virtual void pinPanSubmit(QAbstractButton* sender) = 0;

    // --- Actions of the keys
    // When one more key is allowed (checked before appending): the key's whole title is appended, the code is
    // redrawn and a refused-code message is hidden. Otherwise nothing changes, not even the message.
    void pinPadKeypress(QAbstractButton* sender);
    // updatePinFromBackspace, drawPin, resetInvalidPin.
    void pinPadBackspace(QAbstractButton* sender);
    // Empty code, drawn; message hidden.
    void resetPinPad();

    // The code typed so far.
    const std::string& pin() const { return m_pin; }

    // Connects the keys named as above, found below `root`, to the three actions.
    void connectPinKeys(QWidget* root);

    // The refused-code message shown: as many lines as given (0: as many as the text needs), its font shrunk to
    // fit the width.
    static void showInvalidPinMessage(QLabel* message, int numberOfLines);
    static void hideInvalidPinMessage(QLabel* message);
    // Set-up of a refused-code message: a screen reader reads it out whenever it is shown.
    static void announceInvalidPinMessage(QLabel* message);
    // The refused-entry shake (View::shake): -7 points at once, 0.07 s legs to +7 and back twice, then 0.05 s
    // back to its place.
    static void shakeView(QWidget* view);

protected:
    std::string m_pin;
};
