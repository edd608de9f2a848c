#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AlertViewDelegate;

// A modeless alert: a title, a message and buttons, drawn over the whole screen. show() returns at once;
// the answer arrives later through the delegate. Alerts shown while another is up wait their turn
// (AlertPresenter shows them one after another, in the order shown). An alert without a delegate only closes.
class AlertView : public std::enable_shared_from_this<AlertView> {
public:
    // initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles: An absent title or message is not
    // shown; the cancel button (when given) is index 0, the other buttons follow in order.
    static std::shared_ptr<AlertView> initWithTitle(const std::optional<std::string>& title,
                                                    const std::optional<std::string>& message,
                                                    AlertViewDelegate* delegate,
                                                    const std::optional<std::string>& cancelButtonTitle,
                                                    const std::vector<std::string>& otherButtonTitles = {});

    AlertView(std::optional<std::string> title, std::optional<std::string> message, AlertViewDelegate* delegate,
              std::optional<std::string> cancelButtonTitle, const std::vector<std::string>& otherButtonTitles);
    ~AlertView();

    // Puts the alert up (or in the queue behind those already up) and returns at once. The presenter keeps
    // the alert until it is dismissed.
    void show();
    // Takes the alert down as if the button had been tapped: the delegate hears the index.
    void dismissWithClickedButtonIndex(int buttonIndex);

    const std::optional<std::string>& title() const { return m_title; }
    const std::optional<std::string>& message() const { return m_message; }
    // Changes the message; an alert on screen shows the new text at once (a countdown, say).
    void setMessage(const std::optional<std::string>& message);
    // Non-owning; see AlertViewDelegate.
    AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* delegate) { m_delegate = delegate; }

    int numberOfButtons() const { return static_cast<int>(m_buttonTitles.size()); }
    // buttonTitleAtIndex: (absent outside 0 ... numberOfButtons - 1).
    std::optional<std::string> buttonTitleAtIndex(int buttonIndex) const;
    // 0 when there is a cancel button, else -1.
    int cancelButtonIndex() const { return m_hasCancel ? 0 : -1; }

    // On screen now (not merely queued).
    bool isVisible() const;

    // Clears `delegate` from every alert that names it (AlertViewDelegate's destructor calls this).
    static void forgetDelegate(AlertViewDelegate* delegate);

private:
    std::optional<std::string> m_title;
    std::optional<std::string> m_message;
    AlertViewDelegate* m_delegate;
    bool m_hasCancel;
    std::vector<std::string> m_buttonTitles;
};
