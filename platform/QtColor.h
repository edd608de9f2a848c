#pragma once

#include "Color.h"

#include <QColor>

// Conversions between the Qt-free Color and Qt's colour.
inline QColor toQColor(Color c) {
    return QColor(c.red, c.green, c.blue, c.alpha);
}

inline Color colorFromQColor(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
            static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}
