/*
 * Implements the navigation bar button: the setters store the value and emit changed() so the bar
 * redraws, and trigger() runs the stored callable only while the item is enabled and has one.
 */
#include "BarButtonItem.h"

std::shared_ptr<BarButtonItem> BarButtonItem::initWithTitle(const std::optional<std::string>& title,
                                                            BarButtonItemStyle style, std::function<void()> action) {
    return std::make_shared<BarButtonItem>(title, style, std::move(action));
}

BarButtonItem::BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style, std::function<void()> action)
    : m_title(std::move(title)), m_style(style), m_action(std::move(action)) {}

void BarButtonItem::setTitle(const std::optional<std::string>& title) {
    m_title = title;
    emit changed();
}

void BarButtonItem::setStyle(BarButtonItemStyle style) {
    m_style = style;
    emit changed();
}

// Emits only on a real change, while setTitle and setStyle emit even when the value is unchanged.
void BarButtonItem::setEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    emit changed();
}

void BarButtonItem::trigger() {
    if (m_enabled && m_action) {
        // A copy: the action may replace this item (and so this callable) on its screen.
        auto action = m_action;
        action();
    }
}
