#pragma once

// What a voter needs to read and tap a screen, measured on the real widgets: touch targets of at least 44
// points, text that fits its widget, and a contrast of at least 7:1 between text and what lies behind it
// (WCAG's relative luminance and contrast ratio).

#include <QAbstractButton>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace voter {

inline constexpr int minimumTouchHeight = 44;
inline constexpr double minimumContrast = 7.0;

inline double channelLuminance(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double relativeLuminance(const QColor& colour) {
    return 0.2126 * channelLuminance(colour.red()) + 0.7152 * channelLuminance(colour.green()) +
           0.0722 * channelLuminance(colour.blue());
}

inline double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The lowest contrast between `text` and any pixel of `region` in `background`: text drawn anywhere in the
// region is at least this readable.
inline double lowestContrastOver(const QImage& background, const QRect& region, const QColor& text) {
    double lowest = 21.0;
    const QRect inside = region.intersected(background.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            lowest = std::min(lowest, contrastRatio(background.pixelColor(x, y), text));
        }
    }
    return lowest;
}

// The contrast of a widget's text as painted: its background is the colour at `backgroundPoint` (a point the
// text does not cover), its text the opaque painted colour inside `inset` of the edges (clear of borders and
// rounded corners) that differs most from it, which is the solid inside of a glyph.
inline double renderedTextContrast(QWidget* widget, QPoint backgroundPoint, int inset = 8) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor background = image.pixelColor(backgroundPoint);
    double best = 1.0;
    for (int y = inset; y < image.height() - inset; ++y) {
        for (int x = inset; x < image.width() - inset; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255) {
                best = std::max(best, contrastRatio(background, pixel));
            }
        }
    }
    return best;
}

// The contrast of a text widget's painted text against what the screen paints behind it, where the voter sees
// it: the screen grabbed without the text gives what lies behind (a lost background would show here); the
// text's colour is the painted pixel that differs most from what lies behind it (the inside of a glyph). The
// lowest contrast of that colour over the text's whole box is returned.
inline double paintedTextContrast(QWidget* screen, QWidget* text) {
    // The whole window is grabbed, so that whatever shows through a transparent part is what is measured.
    QWidget* window = screen->window();
    const QRect box(text->mapTo(window, QPoint(0, 0)), text->size());
    text->hide();
    const QImage behind = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    text->show();
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QColor glyph;
    double most = 0.0;
    const QRect inside = box.intersected(painted.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double difference = contrastRatio(painted.pixelColor(x, y), behind.pixelColor(x, y));
            if (difference > most) {
                most = difference;
                glyph = painted.pixelColor(x, y);
            }
        }
    }
    return glyph.isValid() ? lowestContrastOver(behind, box, glyph) : 1.0;
}

// Whether one line of `text` in the widget's font fits its width (less `padding` on each side).
inline bool lineFits(const QWidget* widget, const QString& text, int padding = 0) {
    return QFontMetrics(widget->font()).horizontalAdvance(text) <= widget->width() - 2 * padding;
}

} // namespace voter
