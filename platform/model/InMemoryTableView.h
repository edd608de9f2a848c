#pragma once

#include "ReusableCellPool.h"
#include "TableView.h"

#include <memory>
#include <string>
#include <vector>

// A table view without a screen: it asks its data source for every cell and keeps the cells it was
// handed, so data sources can be exercised (and cell reuse observed) without a GUI.
class InMemoryTableView : public TableView {
public:
    explicit InMemoryTableView(TableViewDataSource* dataSource = nullptr) : m_dataSource(dataSource) {}

    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TableViewDataSource* dataSource() const { return m_dataSource; }

    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier) override;

    // Asks the data source for every row again; the cells shown before go back to the reuse pool.
    void reloadData();
    // The cell shown for a row after the last reload, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    // The visible cells per section, as of the last reload.
    const std::vector<std::vector<std::shared_ptr<TableViewCell>>>& cells() const { return m_cells; }

    int dequeueCount() const { return m_dequeued; }

private:
    TableViewDataSource* m_dataSource = nullptr; // non-owning: whoever shows the table holds the source
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> m_cells;
    ReusableCellPool m_reusePool;
    int m_dequeued = 0;
};
