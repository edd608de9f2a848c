#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// One tap, one action: drops the taps, clicks and keys addressed to a widget or to anything in it while the
// shield is up. The navigation raises one over its screens for a slide. The screen raises one over everything
// for a moment after what lay under the voter's finger was replaced without a tap of theirs on it: an alert
// answered or taken away, a screen replaced by a timer, a window that has just appeared. Input then on its way
// was aimed at what went away, and must not press what is there now.
class InputShield : public QObject {
public:
    explicit InputShield(QWidget* root);
    ~InputShield() override;
    InputShield(const InputShield&) = delete;
    InputShield& operator=(const InputShield&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // How long input is dropped after such a change, on the main run loop's clock: longer than a double tap
    // or the moment it takes to see that the screen has changed, shorter than reading the new one.
    static constexpr double strayInputSeconds = 0.5;
    // Drops input to the whole screen (Screen's window, alerts included) for strayInputSeconds from now; a
    // second call while it is up starts the time again.
    static void dropStrayInput();
    // True while that shield is up.
    static bool isDroppingStrayInput();
    // Takes that shield down at once (tests, between runs).
    static void stopDroppingStrayInput();

private:
    QPointer<QWidget> m_root;
};
