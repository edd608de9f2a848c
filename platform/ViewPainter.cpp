/*
 * Draws the look stored in "jov..." properties from an event filter that a widget owns and filters
 * for itself. On each Paint event it draws the stretched layer contents, then the tiled pattern,
 * then the background colour filled inside the rounded shape. A styled button then gets its bevel
 * and title, and a label that fits its text gets that text; in both cases the event is consumed,
 * so Qt's own painting is skipped. Any other widget goes on to paint normally over the background.
 * Resize events recompute the clipping mask, and ensure reuses an existing painter rather than
 * adding a second.
 */
#include "ViewPainter.h"

#include "Button.h"
#include "Image.h"
#include "Label.h"
#include "TextDrawing.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOptionButton>

namespace {
// True for any stored value, including false or 0.
bool hasProperty(const QWidget* w, const char* name) {
    return w->property(name).isValid();
}

// A label that fits its own text, as opposed to one that only has a background drawn under QLabel's text.
bool fitsItsText(const QLabel* label) {
    // Any one of these properties is enough for the label's text to be drawn by TextDrawing
    // instead of QLabel.
    return hasProperty(label, "jovLines") || hasProperty(label, "jovAdjusts") || hasProperty(label, "jovLineBreak");
}

void paintBackground(QPainter& painter, QWidget* w) {
    const QRectF bounds(w->rect());
    const double radius = w->property("jovCornerRadius").toDouble();
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    // A radius of 0 gives a plain rectangle; antialiasing is switched on only for rounded shapes.
    const bool clipped = radius > 0.0;
    if (clipped) {
        painter.setRenderHint(QPainter::Antialiasing);
    }
    // Drawn in order contents, pattern, colour, so the colour lies on top: an opaque colour hides
    // both images, a translucent one tints them.
    if (const QVariant image = w->property("jovLayerContents"); image.isValid()) {
        const QPixmap pixmap = Image::imageNamed(image.toString().toStdString());
        painter.save();
        if (clipped) {
            // Only the images need a clip; the colour below is filled through the rounded path
            // itself.
            painter.setClipPath(shape);
        }
        painter.drawPixmap(w->rect(), pixmap); // stretched to fill, as layer contents are
        painter.restore();
    }
    if (const QVariant pattern = w->property("jovPattern"); pattern.isValid()) {
        const QPixmap pixmap = Image::imageNamed(pattern.toString().toStdString());
        painter.save();
        if (clipped) {
            painter.setClipPath(shape);
        }
        painter.drawTiledPixmap(w->rect(), pixmap);
        painter.restore();
    }
    if (const QVariant colour = w->property("jovBackgroundColor"); colour.isValid()) {
        QColor c = colour.value<QColor>();
        // A pressed button's colour is darkened by dividing its brightness by 1.3: a value of 200
        // becomes about 154.
        if (auto* button = qobject_cast<QAbstractButton*>(w); button != nullptr && button->isDown()) {
            c = c.darker(130);
        }
        painter.fillPath(shape, c);
    }
}

void paintButton(QPainter& painter, QAbstractButton* button) {
    // With a background colour set, that colour stands in for the bevel, so no bevel is drawn.
    if (!button->property("jovBackgroundColor").isValid()) {
        // The bevel of the button's style or style sheet, without its text: the title is drawn below.
        QStyleOptionButton option;
        option.initFrom(button);
        // Starting from no features keeps the default-button frame off; only the flat state is
        // carried over.
        option.features = QStyleOptionButton::None;
        if (auto* push = qobject_cast<QPushButton*>(button); push != nullptr && push->isFlat()) {
            option.features |= QStyleOptionButton::Flat;
        }
        if (button->isDown()) {
            option.state |= QStyle::State_Sunken;
        } else {
            option.state |= QStyle::State_Raised;
        }
        button->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, button);
    }
    // Inset 6 px on each side and 2 px top and bottom: a 100x30 button gets an 88x26 text area at
    // (6,2).
    QRect textRect = button->rect().adjusted(6, 2, -6, -2);
    if (!button->icon().isNull()) {
        const QSize iconSize = button->iconSize();
        // The icon is centred vertically at the left of the text area; the title moves 4 px past
        // it only when there is a title.
        const QRect iconRect(QPoint(textRect.left(), button->height() / 2 - iconSize.height() / 2), iconSize);
        button->icon().paint(&painter, iconRect, Qt::AlignCenter,
                             button->isEnabled() ? QIcon::Normal : QIcon::Disabled);
        if (!Button::currentTitle(button).empty()) {
            textRect.setLeft(iconRect.right() + 4);
        }
    }
    TextDrawing::Style style;
    style.font = button->font();
    // Defaults when a property is unset: one line, no shrinking to fit, truncation in the middle.
    style.lines = button->property("jovTitleLines").isValid() ? button->property("jovTitleLines").toInt() : 1;
    style.adjustsFontSizeToFitWidth = button->property("jovTitleAdjusts").toBool();
    style.lineBreakMode = button->property("jovTitleLineBreak").isValid()
                              ? static_cast<LineBreakMode>(button->property("jovTitleLineBreak").toInt())
                              : LineBreakMode::TruncatingMiddle;
    style.alignment = Qt::AlignCenter;
    const QString title = QString::fromStdString(Button::currentTitle(button));
    const auto layout = TextDrawing::layout(title, textRect, style);
    const Color colour = Button::currentTitleColor(button);
    TextDrawing::draw(painter, textRect, layout, QColor(colour.red, colour.green, colour.blue, colour.alpha), style);
}
} // namespace

ViewPainter::ViewPainter(QWidget* widget) : QObject(widget) {
    // This object name is how ensure finds the painter again among the widget's direct children.
    setObjectName(QStringLiteral("jovViewPainter"));
}

ViewPainter* ViewPainter::ensure(QWidget* widget) {
    if (auto* existing =
            widget->findChild<ViewPainter*>(QStringLiteral("jovViewPainter"), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    auto* painter = new ViewPainter(widget);
    // The filter is installed on the widget that owns it, so both go away together.
    widget->installEventFilter(painter);
    return painter;
}

void ViewPainter::updateMask(QWidget* widget) {
    const double radius = widget->property("jovCornerRadius").toDouble();
    // Labels and buttons draw within their radius themselves; other views are cut to it.
    const bool drawsItself =
        qobject_cast<QLabel*>(widget) != nullptr || qobject_cast<QAbstractButton*>(widget) != nullptr;
    // A mask is set only for a clipping, rounded widget that does not draw itself; a radius of 0
    // clears the mask even when clipping is on.
    if (widget->property("jovClips").toBool() && radius > 0.0 && !drawsItself) {
        QPainterPath path;
        path.addRoundedRect(QRectF(widget->rect()), radius, radius);
        // The mask is a polygon approximation of the rounded rectangle and has hard edges.
        widget->setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        widget->clearMask();
    }
}

bool ViewPainter::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    if (event->type() == QEvent::Resize) {
        // The rounded path is built from the current size, so it must follow each resize;
        // returning false lets the widget handle the resize as usual.
        updateMask(widget);
        return false;
    }
    if (event->type() != QEvent::Paint) {
        return false;
    }
    // This painter runs before the widget's own paint, so a widget that returns false below paints
    // its normal content over this background.
    QPainter painter(widget);
    paintBackground(painter, widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget);
        button != nullptr && button->property("jovStyled").toBool()) {
        paintButton(painter, button);
        // Returning true consumes the paint event, so QAbstractButton's own painting does not run.
        return true;
    }
    if (auto* label = qobject_cast<QLabel*>(widget); label != nullptr && fitsItsText(label)) {
        const QRect rect = Label::textRect(label);
        const auto style = Label::textStyle(label);
        const auto layout = TextDrawing::layout(label->text(), rect, style);
        TextDrawing::draw(painter, rect, layout, label->palette().color(QPalette::WindowText), style);
        return true;
    }
    return false;
}
