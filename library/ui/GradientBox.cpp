/*
 * Draws a title over the inherited gradient. setupView sets centred alignment, and setTitle stores
 * the text and asks for a repaint. paintEvent paints the gradient first, then the elided title
 * inside the rectangle from titleRectForRect. resizeEvent asks for a repaint so the title follows
 * the new size.
 */
#include "GradientBox.h"

#include "Font.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

GradientBox::GradientBox(QWidget* parent) : GradientView(parent) {
    GradientBox::setupView();
}

void GradientBox::setupView() {
    GradientView::setupView();
    m_alignment = AlignmentCenter;
}

void GradientBox::setTitle(const std::optional<std::string>& title) {
    m_title = title;
    update();
}

void GradientBox::setTitle(const QString& title) {
    // A null QString becomes no title, so nothing is drawn; an empty but non-null string is kept
    // as a title.
    setTitle(title.isNull() ? std::nullopt : std::optional<std::string>(title.toStdString()));
}

QString GradientBox::qTitle() const {
    return m_title ? QString::fromStdString(*m_title) : QString();
}

// Example: a 300×44 rectangle at x 0 gives a title rectangle at x 5, y trunc((44 − 20) × 0.5) =
// 12, width 290 and height 44.
QRectF GradientBox::titleRectForRect(const QRectF& rect) {
    // The vertical offset leaves out the rectangle's own y on purpose: boxes repaint whole, from y 0.
    return QRectF(rect.x() + 5.0, std::trunc((rect.height() - 20.0) * 0.5), rect.width() - 10.0, rect.height());
}

void GradientBox::paintEvent(QPaintEvent* event) {
    GradientView::paintEvent(event);
    if (!m_title) {
        return;
    }
    // The whole box is the rectangle: a partial repaint must not move the title.
    const QRectF textRect = titleRectForRect(QRectF(rect()));
    QPainter painter(this);
    const QFont font = Font::boldSystemFontOfSize(titleFontSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QString text =
        QFontMetricsF(font).elidedText(QString::fromStdString(*m_title), Qt::ElideMiddle, textRect.width());
    Qt::Alignment horizontal = Qt::AlignHCenter;
    if (m_alignment == AlignmentLeft) {
        horizontal = Qt::AlignLeft;
    } else if (m_alignment == AlignmentRight) {
        horizontal = Qt::AlignRight;
    }
    // Any alignment value other than left or right is drawn centred.
    painter.drawText(textRect, horizontal | Qt::AlignTop | Qt::TextSingleLine, text);
}

void GradientBox::resizeEvent(QResizeEvent* event) {
    GradientView::resizeEvent(event);
    update();
}
