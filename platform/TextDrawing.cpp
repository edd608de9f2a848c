/*
 * Breaks text into lines paragraph by paragraph with QTextLayout, caps the count by the style or
 * by the height, folds the overflow into the last line and elides it. When shrinking is allowed
 * and the text does not fit, layout retries at smaller pixel sizes. The Layout it returns carries
 * the font and lines that draw then paints one line height at a time inside a clip, placed by the
 * style's vertical alignment.
 */
#include "TextDrawing.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {
// Breaks one paragraph into lines no wider than `width` (a word longer than the width stays whole unless
// char wrapping).
QStringList wrap(const QString& paragraph, const QFont& font, int width, bool anywhere) {
    QStringList lines;
    // An empty paragraph (as between the two newlines of "a\n\nb") still yields one blank line, so
    // blank lines keep their height.
    if (paragraph.isEmpty()) {
        lines << QString();
        return lines;
    }
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // Each line gets the full width and the layout picks the break. Trimming drops the spaces
        // at the break, which would otherwise count toward the line's width.
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

Qt::TextElideMode elideFor(LineBreakMode mode) {
    switch (mode) {
    case LineBreakMode::TruncatingHead:
        return Qt::ElideLeft;
    case LineBreakMode::TruncatingMiddle:
        return Qt::ElideMiddle;
    case LineBreakMode::TruncatingTail:
        return Qt::ElideRight;
    default:
        return Qt::ElideNone;
    }
}

TextDrawing::Layout layoutWith(const QString& text, const QRect& rect, const TextDrawing::Style& style,
                               const QFont& font) {
    TextDrawing::Layout result;
    result.font = font;
    const QFontMetrics metrics(font);
    const int width = std::max(1, rect.width());
    int maxLines = style.lines;
    // How many lines fit the height, at least one: a 50-pixel rect with 16-pixel line spacing
    // gives 3.
    const int byHeight = std::max(1, rect.height() / std::max(1, metrics.lineSpacing()));
    if (maxLines <= 0) {
        maxLines = byHeight;
    }
    QStringList all;
    // A one-line style turns newlines into spaces and never wraps, so any overflow is left to
    // elision.
    if (style.lines == 1) {
        QString single = text;
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        all << single;
    } else {
        const bool anywhere = style.lineBreakMode == LineBreakMode::CharWrap;
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            all << wrap(paragraph, font, width, anywhere);
        }
    }
    const bool tooMany = all.size() > maxLines;
    QStringList shown = all.mid(0, maxLines);
    for (const QString& line : shown) {
        if (metrics.horizontalAdvance(line) > width) {
            result.fits = false;
        }
    }
    if (tooMany) {
        result.fits = false;
        // The rest of the text runs on in the last line, which the mode then cuts.
        QStringList rest = all.mid(maxLines - 1);
        shown.last() = rest.join(QLatin1Char(' '));
    }
    const Qt::TextElideMode elide = elideFor(style.lineBreakMode);
    // Only the last line is elided. An earlier over-wide line, such as one long word, stays whole
    // and is cut by the clip when drawn.
    if (!shown.isEmpty() && elide != Qt::ElideNone && metrics.horizontalAdvance(shown.last()) > width) {
        shown.last() = metrics.elidedText(shown.last(), elide, width);
    }
    result.lines = shown;
    return result;
}
} // namespace

TextDrawing::Layout TextDrawing::layout(const QString& text, const QRect& rect, const Style& style) {
    Layout result = layoutWith(text, rect, style, style.font);
    if (!style.adjustsFontSizeToFitWidth || result.fits) {
        return result;
    }
    // QFontInfo gives the resolved pixel size even when the font was set in points.
    const int base = QFontInfo(style.font).pixelSize();
    // The shrink floor is half the base size but never below 6: a 20-pixel font tries 19 down to
    // 10.
    const int smallest = std::max(6, base / 2);
    for (int size = base - 1; size >= smallest; --size) {
        QFont smaller = style.font;
        smaller.setPixelSize(size);
        result = layoutWith(text, rect, style, smaller);
        if (result.fits) {
            break;
        }
    }
    // If no size fits, the layout at the smallest size tried is returned.
    return result;
}

void TextDrawing::draw(QPainter& painter, const QRect& rect, const Layout& layout, const QColor& colour,
                       const Style& style) {
    painter.save();
    // The clip keeps over-wide lines and a too-tall block inside the rect; save and restore hand
    // the caller back its clip, font and pen.
    painter.setClipRect(rect);
    painter.setFont(layout.font);
    painter.setPen(colour);
    const QFontMetrics metrics(layout.font);
    const int lineHeight = metrics.lineSpacing();
    const int total = lineHeight * static_cast<int>(layout.lines.size());
    int y = rect.top();
    if (style.alignment & Qt::AlignVCenter) {
        // A block taller than the rect gets a negative offset, so it starts above the top and both
        // ends are clipped.
        y = rect.top() + (rect.height() - total) / 2;
    } else if (style.alignment & Qt::AlignBottom) {
        y = rect.bottom() - total;
    }
    const Qt::Alignment horizontal = style.alignment & Qt::AlignHorizontal_Mask;
    for (const QString& line : layout.lines) {
        const QRect lineRect(rect.left(), y, rect.width(), lineHeight);
        // An over-wide clipped line starts at the leading edge, as clipping keeps the text's beginning.
        const bool overWide = metrics.horizontalAdvance(line) > rect.width();
        painter.drawText(lineRect, static_cast<int>((overWide ? Qt::AlignLeft : horizontal) | Qt::AlignVCenter), line);
        y += lineHeight;
    }
    painter.restore();
}
