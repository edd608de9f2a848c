#pragma once

#include <QPointer>
#include <QWidget>

#include <deque>
#include <memory>

class AlertView;
class QAbstractButton;
class QLabel;

// Puts alerts on the screen one at a time, in the order shown, over everything else (Screen's alert layer),
// and blocks taps on what lies below while one is up.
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

    // Used by AlertView.
    void enqueue(std::shared_ptr<AlertView> alert);
    void dismiss(AlertView& alert, int buttonIndex);
    bool isVisible(const AlertView& alert) const;

private:
    void showNext();
    void buildWidget(const AlertView& alert);
    void removeWidget();
    std::deque<std::shared_ptr<AlertView>> m_queue; // front is on screen
    QPointer<QWidget> m_box;
};
