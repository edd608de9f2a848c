/*
 * Each setter stores its value and then emits changed, so listeners read the new state. Items
 * placed in a slot are also connected, so that an item's own change reaches this item's listeners.
 */
#include "NavigationItem.h"

void NavigationItem::setTitle(const std::optional<std::string>& title) {
    m_title = title;
    emit changed();
}

void NavigationItem::watch(const std::shared_ptr<BarButtonItem>& item) {
    if (item) {
        // With UniqueConnection, setting the same item again, or putting it in a second slot, adds
        // no second connection, so one change of that item emits changed once.
        connect(item.get(), &BarButtonItem::changed, this, &NavigationItem::changed, Qt::UniqueConnection);
    }
}

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    m_left = std::move(item);
    watch(m_left);
    emit changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    m_right = std::move(item);
    watch(m_right);
    emit changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item) {
    m_back = std::move(item);
    watch(m_back);
    emit changed();
}

void NavigationItem::setHidesBackButton(bool hides) {
    m_hidesBackButton = hides;
    emit changed();
}
