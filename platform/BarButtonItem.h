#pragma once

#include "PlatformTypes.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// A button of the navigation bar: title, style, action (target and action in one callable; empty = none)
// and enabled state. The bar shows changes at once (it listens to changed()).
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    // initWithTitle:style:target:action:
    static std::shared_ptr<BarButtonItem> initWithTitle(const std::optional<std::string>& title,
                                                        BarButtonItemStyle style, std::function<void()> action);

    BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style, std::function<void()> action);

    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(const std::optional<std::string>& title);
    BarButtonItemStyle style() const { return m_style; }
    void setStyle(BarButtonItemStyle style);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool hasAction() const { return static_cast<bool>(m_action); }
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    // What a tap does: the action, when enabled and set.
    void trigger();

signals:
    void changed();

private:
    std::optional<std::string> m_title;
    BarButtonItemStyle m_style;
    std::function<void()> m_action;
    bool m_enabled = true;
};
