#pragma once

#include <QAccessible>

class QWidget;

// What a screen reader (through Qt's accessibility bridge: AT-SPI on Linux) learns of a widget beyond what its
// class tells: another role than the class's (a display that shows text though it is drawn as a button, an
// alert box, a message that is read out when it appears), and announcements of text that changed while shown.
// The name and description are the widget's accessibleName and accessibleDescription (a label without a name
// is named by its text).
class Accessibility {
public:
    // From now on the widget is presented with this role. Set it before the widget is first shown: assistive
    // technology keeps what it has learnt of a widget on screen.
    static void setRole(QWidget* widget, QAccessible::Role role);

    // Asks assistive technology to read the widget out now (a count that changed, a refusal shown): the
    // platform's alert event, and, since the Linux bridge passes no alert event on, the widget's coming into
    // view again, which a screen reader reads out for alerts and notifications.
    static void announce(QWidget* widget);
};
