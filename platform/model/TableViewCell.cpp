/*
 * Stores a cell's content and resets it for reuse.
 */
#include "TableViewCell.h"

#include <utility>

TableViewCell::TableViewCell(std::string reuseIdentifier) : m_reuseIdentifier(std::move(reuseIdentifier)) {}

// Each field goes back to its member default, so a reused cell matches a new one with the same
// identifier.
void TableViewCell::prepareForReuse() {
    m_text.reset();
    m_textColor = Color::blackColor();
    m_detailText.reset();
    m_imageName.reset();
    m_accessibilityChecked.reset();
    m_selected = false;
}
