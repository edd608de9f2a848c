#pragma once

#include "BarButtonItem.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>

// What the navigation bar shows while its screen is on top: the title, the left and right items, whether the
// back button is hidden; and backBarButtonItem: the back button shown on the screens pushed above this one
// (absent: a back button titled with this screen's title, or "Back" when it has none).
class NavigationItem : public QObject {
    Q_OBJECT
public:
    const std::optional<std::string>& title() const { return m_title; }
    void setTitle(const std::optional<std::string>& title);

    const std::shared_ptr<BarButtonItem>& leftBarButtonItem() const { return m_left; }
    void setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& rightBarButtonItem() const { return m_right; }
    void setRightBarButtonItem(std::shared_ptr<BarButtonItem> item);
    const std::shared_ptr<BarButtonItem>& backBarButtonItem() const { return m_back; }
    void setBackBarButtonItem(std::shared_ptr<BarButtonItem> item);

    bool hidesBackButton() const { return m_hidesBackButton; }
    void setHidesBackButton(bool hides);

signals:
    // Any of the above changed, or an item's own state changed.
    void changed();

private:
    void watch(const std::shared_ptr<BarButtonItem>& item);
    std::optional<std::string> m_title;
    std::shared_ptr<BarButtonItem> m_left;
    std::shared_ptr<BarButtonItem> m_right;
    std::shared_ptr<BarButtonItem> m_back;
    bool m_hidesBackButton = false;
};
