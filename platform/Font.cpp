#include "Font.h"

#include "Appearance.h"

#include <algorithm>
#include <cmath>

namespace {
QFont sized(double size, bool bold) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A point of the screens is a device-independent pixel, so sizes are pixel sizes.
    // Scaled by the size the voter chose for this visit.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * Appearance::current().textScale()))));
    font.setBold(bold);
    return font;
}
} // namespace

QFont Font::systemFontOfSize(double size) {
    return sized(size, false);
}

QFont Font::boldSystemFontOfSize(double size) {
    return sized(size, true);
}
