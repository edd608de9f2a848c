#pragma once

#include <optional>
#include <string>

// The one-button message alert of the library.
class VeltoMessagingUtils {
public:
    // A modeless alert: the title, the message (message first!) and one "OK" button; returns at once. Nobody
    // hears the answer: "OK" only closes the alert. An absent title or message is not shown.
    static void displayErrorMessage(const std::optional<std::string>& message, const std::optional<std::string>& title);
};
