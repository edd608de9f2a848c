/*
 * Draws a spinner of twelve spokes whose brightest spoke moves on one place per timer tick, so one
 * turn takes about a second. startAnimating and stopAnimating start and stop the timer, and then
 * call applyVisibility, which shows or hides the widget when hidesWhenStopped is set. setTransform
 * resizes the widget around its current centre using the transform's scale, and paintEvent draws
 * to whatever size that gives.
 */
#include "ActivityIndicatorView.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSpokes = 12;
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style, QWidget* parent)
    : QWidget(parent), m_style(style), m_timer(new QTimer(this)) {
    setObjectName(QStringLiteral("activityIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(baseSize(), baseSize());
    // Integer division gives 83 ms a step, so the twelve steps of one turn take about 996 ms.
    m_timer->setInterval(1000 / kSpokes);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % kSpokes;
        update();
    });
    applyVisibility();
}

int ActivityIndicatorView::baseSize() const {
    return m_style == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20;
}

void ActivityIndicatorView::startAnimating() {
    m_animating = true;
    m_timer->start();
    applyVisibility();
}

void ActivityIndicatorView::stopAnimating() {
    m_animating = false;
    m_timer->stop();
    applyVisibility();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    m_hidesWhenStopped = hides;
    applyVisibility();
}

// With hidesWhenStopped off, the visibility is left as the caller set it, so stopping does not
// hide the widget.
void ActivityIndicatorView::applyVisibility() {
    if (m_hidesWhenStopped) {
        setVisible(m_animating);
    }
}

void ActivityIndicatorView::setTransform(const QTransform& transform) {
    m_transform = transform;
    const QPointF centre = QRectF(geometry()).center();
    // Each basis row's length is that axis's scale, so a rotation drops out: a 2x scale rotated 90
    // degrees still gives 2 on both axes.
    const double scaleX = std::hypot(transform.m11(), transform.m12());
    const double scaleY = std::hypot(transform.m21(), transform.m22());
    // At scale 2 a WhiteLarge indicator becomes 74 by 74 and keeps its centre; max(1, ...) stops a
    // tiny scale from giving an empty widget.
    const QSize size(std::max(1, qRound(baseSize() * scaleX)), std::max(1, qRound(baseSize() * scaleY)));
    setGeometry(QRect(QPoint(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0)), size));
}

void ActivityIndicatorView::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    const QColor base = m_style == ActivityIndicatorViewStyle::Gray ? QColor(128, 128, 128) : QColor(Qt::white);
    const double inner = side * 0.22;
    const double outer = side * 0.48;
    QPen pen(base, std::max(1.5, side * 0.085), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; ++i) {
        // The spoke at the current step is brightest; those behind it fade out.
        const int age = (m_step - i + kSpokes) % kSpokes;
        QColor colour = base;
        colour.setAlphaF(1.0 - 0.8 * age / static_cast<double>(kSpokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer));
        painter.restore();
    }
}
