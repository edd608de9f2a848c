#pragma once

#include <optional>
#include <string>

// The one-button message alert of the library.
class VeltoMessagingUtils {
public:
    // A modeless alert: the title, the message (message first!) and one "OK" button; returns at once. Nobody
    // hears the answer: "OK" only closes the alert. An absent title or message is not shown.
    static void displayErrorMessage(const std::optional<std::string>& message, const std::optional<std::string>& title);
    // "Database Connection Error": the device cannot reach the database described (host and name), for the
    // reason the database library gave, ended as one sentence.
    static void displayConnectionError(const std::string& description, const std::string& error);
    // Its message.
    static std::string connectionErrorMessage(const std::string& description, const std::string& error);
};
