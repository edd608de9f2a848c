#pragma once

#include "PlatformTypes.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

// Lays text out the way the screens' labels do: at most `lines` lines (0: as many as fit the height), "\n"
// breaks lines, an optional shrink of the font (down to half its size) until the text fits the width without
// truncation, then the line-break mode on the last line that shows.
class TextDrawing {
public:
    struct Style {
        QFont font;
        int lines = 1;
        bool adjustsFontSizeToFitWidth = false;
        LineBreakMode lineBreakMode = LineBreakMode::TruncatingTail;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    };
    struct Layout {
        QFont font;        // the font drawn with (shrunk or not)
        QStringList lines; // as drawn (after truncation)
        bool fits = true;  // nothing truncated or clipped
    };

    static Layout layout(const QString& text, const QRect& rect, const Style& style);
    // Draws the layout in the rectangle, vertically centred, clipped to it.
    static void draw(QPainter& painter, const QRect& rect, const Layout& layout, const QColor& colour,
                     const Style& style);
};
