#pragma once

#include <QPointer>
#include <QWidget>

// A size constraint that can be switched on and off: while active the view's height (or width) is held at the
// constant; inactive, the view's own minimum and maximum of that dimension (as they were when the constraint
// was made) hold again. Screens make them for the constraints their logic switches; it starts active.
class LayoutConstraint {
public:
    enum class Attribute { Height, Width };
    LayoutConstraint(QWidget* view, Attribute attribute, double constant);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    double constant() const { return m_constant; }
    void setConstant(double constant);
    QWidget* view() const { return m_view; }

private:
    void apply();
    QPointer<QWidget> m_view;
    Attribute m_attribute;
    double m_constant;
    int m_freeMinimum;
    int m_freeMaximum;
    bool m_active = true;
};
