#pragma once

#include "IndexPath.h"
#include "TableViewCell.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// What a data source may ask of the table view it serves.
class TableView {
public:
    virtual ~TableView() = default;
    // A cell that scrolled out of view, ready for reuse, or null when none with that identifier is free.
    virtual std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier) = 0;
};

// A table view's data source: sections, rows, header titles, cells and the section index.
class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tableView) = 0;
    virtual int numberOfRowsInSection(TableView& tableView, int section) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView& tableView, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) = 0;
    // The titles of the index strip, or absent for no strip.
    virtual std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(TableView& tableView) = 0;
    // The section an index title leads to, or -1.
    virtual int sectionForSectionIndexTitle(TableView& tableView, const std::string& title, int index) = 0;
};
