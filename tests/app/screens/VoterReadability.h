#pragma once

// What a voter needs to read and tap a screen, measured on the real widgets: touch targets of at least 44
// points, text that fits its widget, and a contrast of at least 7:1 between text and what lies behind it
// (WCAG's relative luminance and contrast ratio).

#include "TableViewWidget.h"

#include <QAbstractButton>
#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

// A rectangle in points as the pixels of a grabbed image (drawn at its device pixel ratio, 2 in screenshots).
inline QRect inPixels(const QRect& points, const QImage& image) {
    const double ratio = image.devicePixelRatio();
    return QRect(QPoint(static_cast<int>(points.x() * ratio), static_cast<int>(points.y() * ratio)),
                 QSize(static_cast<int>(points.width() * ratio), static_cast<int>(points.height() * ratio)));
}

// The contrast of a text widget's painted text against what the screen paints behind it, where the voter sees
// it: the screen grabbed without the text gives what lies behind (a lost background would show here); the
// text's colour is the painted pixel that differs most from what lies behind it (the inside of a glyph). The
// lowest contrast of that colour over what lies behind the text's ink (the part of its box it paints) is
// returned; absent when the widget paints nothing the voter sees (something covers it).
inline std::optional<double> shownTextContrast(QWidget* screen, QWidget* text) {
    // The whole window is grabbed, so that whatever shows through a transparent part is what is measured.
    QWidget* window = screen->window();
    text->hide();
    const QImage behind = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    text->show();
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect box = inPixels(QRect(text->mapTo(window, QPoint(0, 0)), text->size()), painted);
    QColor glyph;
    double most = 1.0;
    QRect ink;
    const QRect inside = box.intersected(painted.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const double difference = contrastRatio(painted.pixelColor(x, y), behind.pixelColor(x, y));
            if (difference > 1.5) {
                ink |= QRect(x, y, 1, 1);
            }
            if (difference > most) {
                most = difference;
                glyph = painted.pixelColor(x, y);
            }
        }
    }
    if (!glyph.isValid() || ink.isEmpty()) {
        return std::nullopt;
    }
    return lowestContrastOver(behind, ink, glyph);
}

inline double paintedTextContrast(QWidget* screen, QWidget* text) {
    return shownTextContrast(screen, text).value_or(1.0);
}

// The contrast of a text drawn on a plain face, in a box of a painted image: the face is the colour most of the
// box is painted in, the text the pixel that differs most from it (the inside of a glyph).
inline double faceContrastInBox(const QImage& painted, const QRect& box) {
    const QRect inside = box.intersected(painted.rect());
    std::map<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[painted.pixel(x, y)];
        }
    }
    if (counts.empty()) {
        return 1.0;
    }
    const QColor face(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                          return a.second < b.second;
                      })->first);
    double most = 1.0;
    for (const auto& [pixel, count] : counts) {
        most = std::max(most, contrastRatio(face, QColor(pixel)));
    }
    return most;
}

// The same for a widget (a button, say) as the window paints it, inside `inset` of its edges (clear of borders
// and rounded corners).
inline double faceTextContrast(QWidget* widget, int inset = 5) {
    QWidget* window = widget->window();
    const QImage painted = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    return faceContrastInBox(
        painted,
        inPixels(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(inset, inset, -inset, -inset),
                 painted));
}

// One text on the screen as painted, with its contrast.
struct MeasuredText {
    std::string widget; // the widget's object name
    std::string text;   // its text, lines joined by " / "
    double contrast;
};

// Every text shown now in `host` (labels against what lies behind them, button titles against their face), in
// the order of the widget tree.
// While an alert is up only the alert is read: what lies under it is dimmed and out of reach.
inline std::vector<MeasuredText> measureEveryText(QWidget* host) {
    std::vector<MeasuredText> measured;
    auto* alertLayer = host->findChild<QWidget*>(QStringLiteral("alertLayer"));
    const bool alertUp = alertLayer != nullptr && alertLayer->isVisible();
    for (QWidget* widget : host->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0 ||
            (alertUp && !alertLayer->isAncestorOf(widget))) {
            continue;
        }
        if (auto* table = qobject_cast<TableViewWidget*>(widget)) {
            // Each row on screen: its text on the row's face.
            const QImage painted = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int section = 0; section < table->numberOfSections(); ++section) {
                for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
                    const QRect rect = table->rectForRowAtIndexPath({section, row});
                    const auto cell = table->cellForRowAtIndexPath({section, row});
                    if (!cell || !cell->text() || cell->text()->empty() || !table->viewport()->rect().contains(rect)) {
                        continue;
                    }
                    // The text's part of the row (the check image, left of it, is no text).
                    const QRect textPart(
                        table->viewport()->mapTo(host, rect.topLeft()) + QPoint(60, 4),
                        QSize(rect.width() - 60 - TableViewWidget::indexStripWidth, rect.height() - 8));
                    measured.push_back({table->objectName().toStdString() + " row", *cell->text(),
                                        faceContrastInBox(painted, inPixels(textPart, painted))});
                }
            }
            continue;
        }
        QString text;
        double ratio = 0.0;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            if (!text.trimmed().isEmpty()) {
                const auto shown = shownTextContrast(host, label);
                if (!shown) {
                    continue; // covered: the voter does not see it
                }
                // A label with a face of its own (a coloured box) is read against that face.
                ratio = std::min(*shown, faceTextContrast(label, 1));
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            if (!text.trimmed().isEmpty()) {
                ratio = faceTextContrast(button);
            }
        }
        if (!text.trimmed().isEmpty()) {
            measured.push_back({widget->objectName().toStdString(),
                                text.replace(QLatin1Char('\n'), QStringLiteral(" / ")).toStdString(), ratio});
        }
    }
    return measured;
}

// Whether one line of `text` in the widget's font fits its width (less `padding` on each side).
inline bool lineFits(const QWidget* widget, const QString& text, int padding = 0) {
    return QFontMetrics(widget->font()).horizontalAdvance(text) <= widget->width() - 2 * padding;
}

} // namespace voter
