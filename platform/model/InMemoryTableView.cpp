/*
 * A table view without a screen: reloadData first returns the cells it holds to the reuse pool,
 * then asks the data source for its sections, the rows of each and every cell in order. While it
 * builds those cells, the data source may call dequeueReusableCellWithIdentifier to take old ones
 * back from the pool. cellForRowAtIndexPath reads the stored cells, with bounds checks.
 */
#include "InMemoryTableView.h"

std::shared_ptr<TableViewCell> InMemoryTableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto cell = m_reusePool.dequeue(identifier);
    if (cell) {
        // Only a cell actually handed back counts, so a miss that returns null leaves dequeueCount
        // unchanged.
        ++m_dequeued;
    }
    return cell;
}

void InMemoryTableView::reloadData() {
    // The old cells must reach the pool before the data source is asked, so its dequeue calls
    // during this reload can get them back; with 3 cells shown and 3 rows reloaded that each
    // dequeue, dequeueCount rises by 3.
    for (const auto& section : m_cells) {
        m_reusePool.recycle(section);
    }
    m_cells.clear();
    if (m_dataSource == nullptr) {
        return;
    }
    const int sections = m_dataSource->numberOfSectionsInTableView(*this);
    // A negative section count gives no sections and the loop below runs zero times; a negative
    // row count likewise adds no cells.
    m_cells.resize(sections > 0 ? static_cast<std::size_t>(sections) : 0);
    for (int s = 0; s < sections; ++s) {
        const int rows = m_dataSource->numberOfRowsInSection(*this, s);
        for (int r = 0; r < rows; ++r) {
            m_cells[static_cast<std::size_t>(s)].push_back(m_dataSource->cellForRowAtIndexPath(*this, {s, r}));
        }
    }
}

std::shared_ptr<TableViewCell> InMemoryTableView::cellForRowAtIndexPath(IndexPath indexPath) const {
    // A negative or past-the-end section or row yields null rather than reading outside the
    // vectors.
    if (indexPath.section < 0 || indexPath.row < 0 || static_cast<std::size_t>(indexPath.section) >= m_cells.size()) {
        return nullptr;
    }
    const auto& section = m_cells[static_cast<std::size_t>(indexPath.section)];
    if (static_cast<std::size_t>(indexPath.row) >= section.size()) {
        return nullptr;
    }
    return section[static_cast<std::size_t>(indexPath.row)];
}
