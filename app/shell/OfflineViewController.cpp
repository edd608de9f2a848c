/*
 * Runs the offline screen's life cycle. Setup tiles the background and hides the back button,
 * loading looks up the message label and the caution picture by their layout names, and each
 * appearance copies the title, message and spinner choice into the view. A setter therefore takes
 * effect only at the next appearance. The spinner and the caution picture are shown one at a time,
 * and the widget pointers read null once the view frees a widget or unloads.
 */
#include "OfflineViewController.h"

#include "Accessibility.h"
#include "ActivityIndicatorView.h"
#include "FormRegistry.h"
#include "Label.h"
#include "View.h"
#include "ui_OfflineViewController.h"

#include <QLabel>
#include <QTransform>

JOV_REGISTER_FORM(OfflineViewController);

void OfflineViewController::setupController() {
    VeltoViewController::setupController();
    // Tiled at the image's own size, like a pattern colour.
    View::setBackgroundPatternImage(view(), backgroundImageName);
    navigationItem().setHidesBackButton(true);
}

void OfflineViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    // The layout names must match the form's object names; viewWillAppear checks both pointers, so
    // a layout without either still appears.
    m_labelError = outlet<QLabel>("Label_Error");
    m_imageCaution = outlet<QLabel>("Image_Caution");
    Accessibility::setRole(m_labelError, QAccessible::Notification);
}

void OfflineViewController::viewWillAppear(bool animated) {
    VeltoViewController::viewWillAppear(animated);
    setTitle(m_errorTitle);
    if (m_labelError) {
        Label::setText(m_labelError, m_errorString);
    }
    // With spinnerNeeded the picture is hidden and a new spinner added; without it the picture is
    // shown, and a spinner from an earlier appearance is left as it is.
    if (m_spinnerNeeded) {
        if (m_imageCaution) {
            m_imageCaution->setHidden(true);
        }
        addSpinner();
    } else if (m_imageCaution) {
        m_imageCaution->setHidden(false);
    }
}

void OfflineViewController::viewDidAppear(bool animated) {
    VeltoViewController::viewDidAppear(animated);
    Accessibility::announce(m_labelError);
}

void OfflineViewController::addSpinner() {
    // A fresh spinner each time the screen comes into view; one left from an earlier appearance goes, so
    // that two never spin on top of each other.
    delete m_spinner.data();
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorViewStyle::WhiteLarge);
    spinner->setObjectName(QStringLiteral("spinner"));
    // The scale of spinnerScale (2.0) draws the spinner at twice its size; the centre is placed
    // after the scale is set.
    spinner->setTransform(QTransform::fromScale(spinnerScale, spinnerScale));
    View::setCenter(spinner, QPointF(spinnerCenterX, spinnerCenterY));
    spinner->setHidesWhenStopped(true);
    View::addSubview(view(), spinner);
    spinner->startAnimating();
    m_spinner = spinner;
}

void OfflineViewController::viewDidUnload() {
    // Cleared before the base unload, so the accessors return null from here on.
    m_labelError = nullptr;
    m_imageCaution = nullptr;
    m_spinner = nullptr;
    VeltoViewController::viewDidUnload();
}

QLabel* OfflineViewController::Label_Error() const {
    return m_labelError.data();
}

QLabel* OfflineViewController::Image_Caution() const {
    return m_imageCaution.data();
}

ActivityIndicatorView* OfflineViewController::spinner() const {
    return m_spinner.data();
}

bool OfflineViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}
