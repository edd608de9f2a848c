#pragma once

#include "VeltoPinEntry.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class VeltoPinPadDelegate;

// An on-screen keypad for a numeric code: keys, backspace and submit from the layout "VeltoPinPadBase", the
// code's display put in by a concrete pad, a delegate that validates a submitted code, and a message and a
// shake when it refuses one. The code stays after a submit; what follows an accepted code is the delegate's
// business.
//
// Concrete pads supply addPinDisplaytoPinPadView, drawPin, allowPadKeypress and updatePinFromBackspace; here
// each of them raises VeltoMissingMethodImplementation.
//
// Set-up (setupView) must run the concrete pad's addPinDisplaytoPinPadView, which a constructor cannot reach,
// so pads are set up after construction: made in code with initWithFrame<T>(), or, placed in an owner's layout
// (a promoted widget), by the owner calling awakeFromNib() once its layout is built. Set-up runs once.
class VeltoPinPadBase : public QWidget, public VeltoPinEntry {
    Q_OBJECT
public:
    explicit VeltoPinPadBase(QWidget* parent = nullptr);
    ~VeltoPinPadBase() override;

    // A pad of class T with the frame (points, in the parent's coordinates), set up.
    template <class T> static T* initWithFrame(const QRect& frame, QWidget* parent = nullptr) {
        auto* pad = new T(parent);
        pad->setGeometry(frame);
        pad->setupView();
        return pad;
    }
    // For a pad built by a layout: sets it up.
    void awakeFromNib();

    // The refused-entry shake of the given view.
    void shakeView(QWidget* view) { VeltoPinEntry::shakeView(view); }
    // Puts the concrete pad's display into the display area.
    virtual void addPinDisplaytoPinPadView(QWidget* pinDisplayArea);
    void drawPin() override;
    bool allowPadKeypress() const override;
    void updatePinFromBackspace() override;

    // Loads the layout, rounds the display area, lets the concrete pad add its display, shows the content, and
    // starts with an empty code (not yet drawn). Runs once; later calls do nothing.
    void setupView();
    // The message shown (as many lines as it needs, shrunk to fit) and the pad shaken.
    void displayInvalidPin();
    void resetInvalidPin() override;

    // Submit: nothing without a delegate or when it answers shouldValidatePIN false; otherwise isPinValid with
    // the code, then validPinSubmitted or the refused-code message and shake.
    void pinPanSubmit(QAbstractButton* sender) override;

    QWidget* pinDisplay() const { return m_pinDisplay; }
    void setPinDisplay(QWidget* pinDisplay) { m_pinDisplay = pinDisplay; }
    QLabel* invalidPinMessage() const { return m_invalidPinMessage; }
    void setInvalidPinMessage(QLabel* label) { m_invalidPinMessage = label; }
    QLabel* pinPrompt() const { return m_pinPrompt; }
    void setPinPrompt(QLabel* label) { m_pinPrompt = label; }
    // Non-owning: the delegate is usually the screen that owns the pad, and outlives its use here.
    VeltoPinPadDelegate* delegate() const { return m_delegate; }
    void setDelegate(VeltoPinPadDelegate* delegate) { m_delegate = delegate; }

private:
    QPointer<QWidget> m_pinDisplay;
    QPointer<QLabel> m_invalidPinMessage;
    QPointer<QLabel> m_pinPrompt;
    VeltoPinPadDelegate* m_delegate = nullptr;
    bool m_setUp = false;
};
