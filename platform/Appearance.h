#pragma once

#include <QObject>

// How big the text is and whether the screens are drawn in high contrast: chosen by the person in front of the
// device, for their own visit, and back to the regular look for the next (whoever shows the first screen of a
// visit calls reset()). Font sizes the screens ask for (Font) are scaled by textScale(); views that are already
// built follow a change through changed().
class Appearance : public QObject {
    Q_OBJECT
public:
    enum class TextSize { Regular, Large, Largest }; // shown as A, A+, A++

    static Appearance& current();

    TextSize textSize() const { return m_textSize; }
    void setTextSize(TextSize size);
    // 1, 1.25 or 1.5.
    double textScale() const;
    // High contrast: no pictures behind text, text at 7:1 or more against what lies behind it.
    bool isHighContrast() const { return m_highContrast; }
    void setHighContrast(bool highContrast);
    // The regular look: regular text, no high contrast.
    void reset();

signals:
    void changed();

private:
    TextSize m_textSize = TextSize::Regular;
    bool m_highContrast = false;
};
