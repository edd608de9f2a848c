#pragma once

#include "TableViewCell.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// The cells a table view no longer shows, kept by reuse identifier until a data source asks for one.
class ReusableCellPool {
public:
    // Takes back the cells of a previous load; null entries are skipped.
    void recycle(const std::vector<std::shared_ptr<TableViewCell>>& cells);
    // A free cell with that identifier, blanked by prepareForReuse, or null when none is free.
    std::shared_ptr<TableViewCell> dequeue(const std::string& identifier);

private:
    std::multimap<std::string, std::shared_ptr<TableViewCell>> m_cells;
};
