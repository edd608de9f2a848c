#pragma once

#include <QPointer>
#include <QWidget>

// Every control within reach of a keyboard or keypad, for voters who cannot use the touch screen: Tab and
// Shift+Tab move between the controls, Space and Enter press the one that has the focus, and a ring drawn
// around it shows where the focus is. While an alert is up, the keys stay within the alert's buttons.
//
// Screen installs one on its OS window; there is nothing to call. The ring is a widget of its own (object name
// "keyboardFocusRing") above everything else and transparent to taps; it shows only around a control the
// keyboard can reach (a button, a table), never around a screen as a whole, and only from the first key after a
// touch until the next touch, so that voters who tap never see it.
class KeyboardFocus : public QObject {
public:
    // `host`: the OS window; `alertLayer`: the layer alerts are drawn in.
    KeyboardFocus(QWidget* host, QWidget* alertLayer);
    ~KeyboardFocus() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The ring's colours: a yellow band with a black inner edge reads on the light and the dark screens alike.
    static constexpr int ringWidth = 4;

private:
    void follow(QWidget* focused);
    void placeRing();
    bool alertUp() const;
    // Moves the focus among the alert's buttons (forward or back); true when it did.
    bool cycleAlertButtons(bool forward);

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_alertLayer;
    QPointer<QWidget> m_ring;
    QPointer<QWidget> m_focused;  // the control the ring surrounds
    bool m_keyboardInUse = false; // a key came after the last touch: only then is the ring drawn
};
