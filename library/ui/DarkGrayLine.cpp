/*
 * Paints the whole widget one flat grey on every repaint, with no gradient and no title.
 */
#include "DarkGrayLine.h"

#include "Color.h"
#include "QtColor.h"

#include <QPainter>

DarkGrayLine::DarkGrayLine(QWidget* parent) : QWidget(parent) {}

void DarkGrayLine::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(Color::fromRgbF(0.3, 0.3, 0.3)));
}
