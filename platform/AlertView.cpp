/*
 * Holds an alert's texts and button titles, and passes showing, dismissing and message changes to
 * the shared AlertPresenter. Each AlertView adds itself to a process-wide set when constructed and
 * leaves it when destroyed. That lets forgetDelegate clear a dying delegate from every live alert,
 * whether it is shown, queued or only built.
 */
#include "AlertView.h"

#include "AlertPresenter.h"

#include <set>

namespace {
// Every live alert, so that a delegate going away can be forgotten by all of them (shown or not).
std::set<AlertView*>& liveAlerts() {
    static auto* alerts = new std::set<AlertView*>; // never destroyed: alerts may outlive static destruction
    return *alerts;
}
} // namespace

std::shared_ptr<AlertView> AlertView::initWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<std::string>& message,
                                                    AlertViewDelegate* delegate,
                                                    const std::optional<std::string>& cancelButtonTitle,
                                                    const std::vector<std::string>& otherButtonTitles) {
    // show() calls shared_from_this, so an alert must be owned by a shared_ptr, as this factory
    // makes it, before it is shown.
    return std::make_shared<AlertView>(title, message, delegate, cancelButtonTitle, otherButtonTitles);
}

AlertView::AlertView(std::optional<std::string> title, std::optional<std::string> message, AlertViewDelegate* delegate,
                     std::optional<std::string> cancelButtonTitle, const std::vector<std::string>& otherButtonTitles)
    : m_title(std::move(title)), m_message(std::move(message)), m_delegate(delegate),
      m_hasCancel(cancelButtonTitle.has_value()) {
    if (cancelButtonTitle) {
        // The cancel title goes first so that it is index 0: cancel "No" with others {"Yes"} gives
        // {"No", "Yes"}, while no cancel with {"Yes"} gives {"Yes"} and cancelButtonIndex -1.
        m_buttonTitles.push_back(*cancelButtonTitle);
    }
    m_buttonTitles.insert(m_buttonTitles.end(), otherButtonTitles.begin(), otherButtonTitles.end());
    liveAlerts().insert(this);
}

AlertView::~AlertView() {
    liveAlerts().erase(this);
}

void AlertView::show() {
    AlertPresenter::shared().enqueue(shared_from_this());
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex) {
    AlertPresenter::shared().dismiss(*this, buttonIndex);
}

void AlertView::setMessage(const std::optional<std::string>& message) {
    m_message = message;
    AlertPresenter::shared().messageChanged(*this);
}

std::optional<std::string> AlertView::buttonTitleAtIndex(int buttonIndex) const {
    // With three buttons, indices 0 to 2 give titles, and 3 or -1 give nothing.
    if (buttonIndex < 0 || buttonIndex >= numberOfButtons()) {
        return std::nullopt;
    }
    return m_buttonTitles[static_cast<std::size_t>(buttonIndex)];
}

bool AlertView::isVisible() const {
    return AlertPresenter::shared().isVisible(*this);
}

void AlertView::forgetDelegate(AlertViewDelegate* delegate) {
    // Only the pointer is cleared; the alerts stay queued, and a later tap closes them without any
    // callback.
    for (AlertView* alert : liveAlerts()) {
        if (alert->delegate() == delegate) {
            alert->setDelegate(nullptr);
        }
    }
}
