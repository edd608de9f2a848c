#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

class AlertView;
class AlertViewDelegate;
class QAbstractButton;
class QLabel;

// Puts alerts on the screen one at a time, in the order shown, over everything else (Screen's alert layer),
// and blocks taps on what lies below while one is up. To assistive technology the box is an alert named by the
// title (else the message), described by the message, and announced when it appears.
//
// Tests read the visible alert (visibleAlert(), or the widgets: titleLabel(), messageLabel(), button(i); object
// names "alertBox", "alertTitle", "alertMessage", "alertButton0", ...) and tap the real buttons.
class AlertPresenter {
public:
    static AlertPresenter& shared();

    // The alert on screen, or null.
    std::shared_ptr<AlertView> visibleAlert() const;
    // Alerts waiting behind the visible one.
    int queuedCount() const;

    // The visible alert's widgets (null while none is up; the labels are hidden when absent).
    QWidget* alertWidget() const { return m_box; }
    QLabel* titleLabel() const;
    QLabel* messageLabel() const;
    QAbstractButton* button(int buttonIndex) const;

    // Takes every alert away without telling any delegate (between tests).
    void dismissAll();
    // Takes away, without telling it, every alert (shown or waiting) whose delegate is `delegate`: questions
    // nobody will answer any more.
    void withdrawAlertsOf(const AlertViewDelegate* delegate);

    // Used by AlertView.
    void enqueue(std::shared_ptr<AlertView> alert);
    void dismiss(AlertView& alert, int buttonIndex);
    bool isVisible(const AlertView& alert) const;
    void messageChanged(const AlertView& alert);

private:
    void showNext();
    void buildWidget(const AlertView& alert);
    static void describe(QWidget& box, const AlertView& alert);
    void removeWidget();
    std::deque<std::shared_ptr<AlertView>> m_queue; // front is on screen
    QPointer<QWidget> m_box;
    QPointer<QWidget> m_focusBefore; // where the keyboard's focus was before the first alert
};
