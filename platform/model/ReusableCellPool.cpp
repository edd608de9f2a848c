/*
 * Holds spare cells by reuse identifier in a multimap, blanking each cell when it is handed out.
 */
#include "ReusableCellPool.h"

void ReusableCellPool::recycle(const std::vector<std::shared_ptr<TableViewCell>>& cells) {
    for (const auto& cell : cells) {
        if (cell) {
            // The multimap keeps every cell under its identifier, so several spare cells may share
            // one identifier.
            m_cells.emplace(cell->reuseIdentifier(), cell);
        }
    }
}

std::shared_ptr<TableViewCell> ReusableCellPool::dequeue(const std::string& identifier) {
    auto it = m_cells.find(identifier);
    if (it == m_cells.end()) {
        return nullptr;
    }
    auto cell = it->second;
    m_cells.erase(it);
    // Blanked on the way out, so a cell is never handed out still holding the content it showed
    // before.
    cell->prepareForReuse();
    return cell;
}
