/*
 * Fills a widget with a vertical two-colour gradient. Colours are held as optional values: the Qt
 * setters turn an invalid QColor into no colour, and the Qt getters turn no colour back into an
 * invalid QColor. paintEvent passes the whole widget rectangle to drawLinearGradient, which paints
 * nothing until both colours are set.
 */
#include "GradientView.h"

#include "QtColor.h"

#include <QLinearGradient>
#include <QPainter>

namespace {
std::optional<Color> fromQt(const QColor& color) {
    return color.isValid() ? std::optional<Color>(colorFromQColor(color)) : std::nullopt;
}
} // namespace

GradientView::GradientView(QWidget* parent) : QWidget(parent) {
    GradientView::setupView();
}

void GradientView::setupView() {
    m_midPoint = 1.0;
}

void GradientView::setStartColor(const QColor& color) {
    m_startColor = fromQt(color);
}

void GradientView::setEndColor(const QColor& color) {
    m_endColor = fromQt(color);
}

QColor GradientView::startQColor() const {
    return m_startColor ? toQColor(*m_startColor) : QColor();
}

QColor GradientView::endQColor() const {
    return m_endColor ? toQColor(*m_endColor) : QColor();
}

void GradientView::drawLinearGradient(QPainter& painter, const QRectF& rect) const {
    // A missing colour leaves the rectangle untouched rather than filling it with the other
    // colour.
    if (!m_startColor || !m_endColor) {
        return;
    }
    // Top to bottom through the middle of the rectangle, the same across its width; past the midpoint the end
    // colour holds to the bottom edge.
    QLinearGradient gradient(QPointF(rect.center().x(), rect.top()), QPointF(rect.center().x(), rect.bottom()));
    gradient.setColorAt(0.0, toQColor(*m_startColor));
    gradient.setColorAt(m_midPoint, toQColor(*m_endColor));
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.fillRect(rect, gradient);
    painter.restore();
}

void GradientView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    drawLinearGradient(painter, QRectF(rect()));
}
