/*
 * Holds one dimension of a widget either fixed at a constant or at its own limits. The constructor
 * records the widget's minimum and maximum for that dimension (0 and QWIDGETSIZE_MAX when there is
 * no widget) and applies the state at once. Each setter stores its value and applies again.
 */
#include "LayoutConstraint.h"

#include <cmath>

LayoutConstraint::LayoutConstraint(QWidget* view, Attribute attribute, double constant)
    : m_view(view), m_attribute(attribute), m_constant(constant) {
    const bool height = attribute == Attribute::Height;
    // The limits are captured before apply() fixes the size, so deactivating restores what the
    // widget had before.
    m_freeMinimum = view != nullptr ? (height ? view->minimumHeight() : view->minimumWidth()) : 0;
    m_freeMaximum = view != nullptr ? (height ? view->maximumHeight() : view->maximumWidth()) : QWIDGETSIZE_MAX;
    apply();
}

void LayoutConstraint::setActive(bool active) {
    m_active = active;
    apply();
}

void LayoutConstraint::setConstant(double constant) {
    m_constant = constant;
    apply();
}

void LayoutConstraint::apply() {
    // The widget is held through a QPointer, so a deleted widget turns every apply into a no-op.
    if (m_view.isNull()) {
        return;
    }
    const bool height = m_attribute == Attribute::Height;
    if (m_active) {
        // Rounds to the nearest pixel and floors at zero: 43.6 fixes 44, and −3 fixes 0.
        const int value = std::max(0, static_cast<int>(std::lround(m_constant)));
        if (height) {
            m_view->setFixedHeight(value);
        } else {
            m_view->setFixedWidth(value);
        }
        return;
    }
    // Inactive: both recorded limits come back, which undoes the earlier setFixed call.
    if (height) {
        m_view->setMinimumHeight(m_freeMinimum);
        m_view->setMaximumHeight(m_freeMaximum);
    } else {
        m_view->setMinimumWidth(m_freeMinimum);
        m_view->setMaximumWidth(m_freeMaximum);
    }
}
