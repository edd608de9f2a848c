/*
 * Static helpers that read and write text, colour, font and fitting properties on plain QLabel
 * widgets. The fitting settings (lines, shrink to fit, line-break mode) are kept as dynamic
 * properties on the widget. Each setter calls ViewPainter::ensure and then update(). The getters
 * read them back with defaults. textStyle and textRect gather them into the style and box that
 * TextDrawing::layout uses.
 */
#include "Label.h"

#include "QtColor.h"
#include "TextDrawing.h"
#include "ViewPainter.h"

#include <QFontInfo>
#include <QLabel>

void Label::setText(QLabel* label, const std::optional<std::string>& text) {
    // An absent text clears the label to an empty string rather than leaving the old text.
    label->setText(QString::fromStdString(text.value_or("")));
}

std::string Label::text(const QLabel* label) {
    return label->text().toStdString();
}

void Label::setTextColor(QLabel* label, Color color) {
    QPalette palette = label->palette();
    // Every colour group gets the colour, so the text keeps it when the window is inactive or the
    // label is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, toQColor(color));
    }
    label->setPalette(palette);
}

Color Label::textColor(const QLabel* label) {
    return colorFromQColor(label->palette().color(QPalette::WindowText));
}

void Label::setFont(QLabel* label, const QFont& font) {
    label->setFont(font);
}

void Label::setNumberOfLines(QLabel* label, int lines) {
    ViewPainter::ensure(label);
    label->setProperty("jovLines", lines);
    label->update();
}

int Label::numberOfLines(const QLabel* label) {
    const QVariant value = label->property("jovLines");
    // With no property stored yet, this returns 1; a stored 0 comes back as 0.
    return value.isValid() ? value.toInt() : 1;
}

void Label::setAdjustsFontSizeToFitWidth(QLabel* label, bool adjusts) {
    ViewPainter::ensure(label);
    label->setProperty("jovAdjusts", adjusts);
    label->update();
}

bool Label::adjustsFontSizeToFitWidth(const QLabel* label) {
    // An unset property converts to false, so shrinking is off until set.
    return label->property("jovAdjusts").toBool();
}

void Label::setLineBreakMode(QLabel* label, LineBreakMode mode) {
    ViewPainter::ensure(label);
    label->setProperty("jovLineBreak", static_cast<int>(mode));
    label->update();
}

LineBreakMode Label::lineBreakMode(const QLabel* label) {
    const QVariant value = label->property("jovLineBreak");
    // The mode is stored as its int value and cast back; unset gives TruncatingTail.
    return value.isValid() ? static_cast<LineBreakMode>(value.toInt()) : LineBreakMode::TruncatingTail;
}

TextDrawing::Style Label::textStyle(const QLabel* label) {
    TextDrawing::Style style;
    style.font = label->font();
    style.lines = numberOfLines(label);
    style.adjustsFontSizeToFitWidth = adjustsFontSizeToFitWidth(label);
    style.lineBreakMode = lineBreakMode(label);
    style.alignment = label->alignment();
    // Adds vertical centring only when the alignment carries no vertical flag, so an explicit top
    // or bottom alignment is kept.
    if (!(style.alignment & Qt::AlignVertical_Mask)) {
        style.alignment |= Qt::AlignVCenter;
    }
    return style;
}

QRect Label::textRect(const QLabel* label) {
    // Insets the contents by the margin on each side: a 100×40 contents rect at (0,0) with margin
    // 4 gives a 92×32 box at (4,4).
    return label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
}

double Label::displayedFontSize(const QLabel* label) {
    // Runs the same layout the drawing uses and reports the pixel size of the font it settled on.
    return QFontInfo(TextDrawing::layout(label->text(), textRect(label), textStyle(label)).font).pixelSize();
}

void Label::setHidden(QLabel* label, bool hidden) {
    label->setHidden(hidden);
}
