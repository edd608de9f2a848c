#pragma once

#include "Color.h"
#include "PlatformTypes.h"
#include "TextDrawing.h"

#include <QRect>

#include <optional>
#include <string>

class QLabel;
class QFont;

// The label properties the screens set, on plain QLabel widgets (the .ui files hold QLabels). Once a fitting
// property (number of lines, shrink to fit, line-break mode) is set, the label draws its text itself: at most
// numberOfLines lines (0: as many as fit), "\n" breaks lines, shrinking the font down to half its size to fit
// the width when adjustsFontSizeToFitWidth, then breaking or truncating by the line-break mode.
class Label {
public:
    static void setText(QLabel* label, const std::optional<std::string>& text);
    static std::string text(const QLabel* label);
    static void setTextColor(QLabel* label, Color color);
    static Color textColor(const QLabel* label);
    static void setFont(QLabel* label, const QFont& font);
    static void setNumberOfLines(QLabel* label, int lines);
    static int numberOfLines(const QLabel* label); // 1 until set, like the platform's label
    static void setAdjustsFontSizeToFitWidth(QLabel* label, bool adjusts);
    static bool adjustsFontSizeToFitWidth(const QLabel* label);
    static void setLineBreakMode(QLabel* label, LineBreakMode mode);
    static LineBreakMode lineBreakMode(const QLabel* label); // TruncatingTail until set
    // How the label's own drawing lays its text out: the style made from the properties above, and the box
    // (the contents less the margin). Tests use them to see what a voter sees.
    static TextDrawing::Style textStyle(const QLabel* label);
    static QRect textRect(const QLabel* label);
    // The point size the text is drawn at now (smaller than the font's when shrunk to fit).
    static double displayedFontSize(const QLabel* label);
    static void setHidden(QLabel* label, bool hidden);
};
