#pragma once

// moc cannot read the standard headers Color.h brings in; the properties it reads are Qt types.
#ifndef Q_MOC_RUN
#include "Color.h"
#endif

#include <QColor>
#include <QWidget>

#include <optional>

class QPainter;

// A view filled with a vertical two-colour gradient: startColor at the top edge, endColor from midPoint (a
// fraction of the height from the top, default 1.0) down to the bottom edge. Without both colours it paints
// nothing. Setting a colour or the midpoint does not repaint; the next paint shows it.
//
// Usable from a layout as a promoted widget (header "GradientView.h"); its Qt properties startColor, endColor
// and midPoint may be set there.
class GradientView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor startColor READ startQColor WRITE setStartColor)
    Q_PROPERTY(QColor endColor READ endQColor WRITE setEndColor)
    Q_PROPERTY(double midPoint READ midPoint WRITE setMidPoint)
public:
    explicit GradientView(QWidget* parent = nullptr);

    // midPoint := 1.0. Only assigns fixed values, so running it again changes nothing.
    virtual void setupView();
    // Fills the rectangle with the gradient, clipped to it; the painter's state is as before afterwards.
    void drawLinearGradient(QPainter& painter, const QRectF& rect) const;

    const std::optional<Color>& startColor() const { return m_startColor; }
    void setStartColor(const std::optional<Color>& color) { m_startColor = color; }
    void setStartColor(const QColor& color);
    const std::optional<Color>& endColor() const { return m_endColor; }
    void setEndColor(const std::optional<Color>& color) { m_endColor = color; }
    void setEndColor(const QColor& color);
    double midPoint() const { return m_midPoint; }
    void setMidPoint(double midPoint) { m_midPoint = midPoint; }

protected:
    // drawRect: the gradient over the whole view, whatever part is being repainted.
    void paintEvent(QPaintEvent* event) override;

private:
    QColor startQColor() const;
    QColor endQColor() const;

    std::optional<Color> m_startColor;
    std::optional<Color> m_endColor;
    double m_midPoint = 1.0;
};
