#include "VeltoMessagingUtils.h"

#include "AlertView.h"

#include <cctype>

void VeltoMessagingUtils::displayErrorMessage(const std::optional<std::string>& message,
                                              const std::optional<std::string>& title) {
    // No delegate: the answer changes nothing, "OK" only closes the alert.
    AlertView::initWithTitle(title, message, nullptr, std::string("OK"))->show();
}

std::string VeltoMessagingUtils::connectionErrorMessage(const std::string& description, const std::string& error) {
    // The library's text may run over several lines and end in a line break or a full stop of its own: one
    // stop ends the sentence, never a line of its own.
    std::string reason = error;
    while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) {
        reason.pop_back();
    }
    const bool ended = !reason.empty() && (reason.back() == '.' || reason.back() == '?' || reason.back() == '!');
    return "Please bring this device to a Velto representative.\n\nThere was an error connecting to " + description +
           ": " + reason + (ended ? "" : ".");
}

void VeltoMessagingUtils::displayConnectionError(const std::string& description, const std::string& error) {
    displayErrorMessage(connectionErrorMessage(description, error), std::string("Database Connection Error"));
}
