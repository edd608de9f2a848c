/*
 * Holds the process-wide text size and contrast choice, and emits changed only when a setter or
 * reset actually alters one of them.
 */
#include "Appearance.h"

Appearance& Appearance::current() {
    static auto* appearance = new Appearance; // never destroyed: widgets may ask while the process ends
    return *appearance;
}

void Appearance::setTextSize(TextSize size) {
    if (size != m_textSize) {
        m_textSize = size;
        emit changed();
    }
}

double Appearance::textScale() const {
    switch (m_textSize) {
    case TextSize::Large:
        return 1.25;
    case TextSize::Largest:
        return 1.5;
    case TextSize::Regular:
        break;
    }
    return 1.0;
}

void Appearance::setHighContrast(bool highContrast) {
    if (highContrast != m_highContrast) {
        m_highContrast = highContrast;
        emit changed();
    }
}

void Appearance::reset() {
    // Compared before overwriting, so a visit that kept the regular look emits no changed signal.
    const bool different = m_textSize != TextSize::Regular || m_highContrast;
    m_textSize = TextSize::Regular;
    m_highContrast = false;
    if (different) {
        emit changed();
    }
}
