#pragma once

#include "PlatformTypes.h"

#include <QTransform>
#include <QWidget>

class QTimer;

// The spinning activity indicator: twelve spokes turning. WhiteLarge is 37 points square; a scale transform
// draws it larger around its centre (View::setTransform or setTransform here). Hidden while stopped when
// hidesWhenStopped.
class ActivityIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::WhiteLarge,
                                   QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    void setHidesWhenStopped(bool hides);
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    // Only the scale is used; the widget grows around its centre.
    void setTransform(const QTransform& transform);
    QTransform transform() const { return m_transform; }
    // The unscaled side (37 for WhiteLarge, 20 otherwise).
    int baseSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyVisibility();
    ActivityIndicatorViewStyle m_style;
    QTransform m_transform;
    QTimer* m_timer;
    int m_step = 0;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};
