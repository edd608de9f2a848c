#include "VeltoMessagingUtils.h"

#include "AlertView.h"

void VeltoMessagingUtils::displayErrorMessage(const std::optional<std::string>& message,
                                              const std::optional<std::string>& title) {
    // No delegate: the answer changes nothing, "OK" only closes the alert.
    AlertView::initWithTitle(title, message, nullptr, std::string("OK"))->show();
}
