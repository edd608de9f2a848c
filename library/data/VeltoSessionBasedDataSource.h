#pragma once

#include "IndexPath.h"
#include "TableView.h"
#include "TableViewCell.h"
#include "VeltoSessionBasedObject.h"
#include "VeltoSessionBasedObjectListRow.h"
#include "VeltoTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class VeltoListRowFilter;

// The rows of a query as a table view shows them: grouped into sections by a key the subclass chooses, each
// section sorted by the rows' compare(), sections ordered by key, an A-Z section index from 30 rows on,
// lookup by row ID, deletion and filtered copies.
//
// A subclass supplies newListRow(), keyForListRow() (default: one section with the empty key),
// formatUITableViewCell() and, in setupObject(), its cellIdentifier. Rows are shared objects: the same row
// may be in several data sources and selections at once, and at most once in one data source.
class VeltoSessionBasedDataSource : public VeltoSessionBasedObject, public TableViewDataSource {
public:
    using ListRow = VeltoSessionBasedObjectListRow;
    using ListRowPtr = std::shared_ptr<VeltoSessionBasedObjectListRow>;
    using ListRows = std::vector<ListRowPtr>;
    // Section keys in order: ASCII letters without regard to case ("a" next to "B"), ties by character code.
    struct KeyOrder {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using SectionMap = std::map<std::string, ListRows, KeyOrder>;
    // ID key (the ID in decimal) -> where that row stands.
    using IDIndex = std::unordered_map<std::string, IndexPath>;

    using VeltoSessionBasedObject::VeltoSessionBasedObject;

    // --- Building and changing

    // Replaces the whole list with the rows of the statement's result, sent through the session (none when
    // the statement fails, the session is not connected or there is no session).
    void buildListWithSQLQuery(const std::string& sql);
    // Replaces the whole list with these row objects (rowCount from 0, ID index rebuilt). The outcome is that
    // of adding each row in turn with addListRow(); equal rows keep the given order.
    void buildListWithListRows(const ListRows& rows);
    // Adds one row at its sorted place in its section, after the rows it compares equal to. Leaves the ID
    // index as it was.
    void addListRow(const ListRowPtr& row);
    // Removes this very row object, if present (a section left empty goes), and rebuilds the ID index.
    void deleteListRow(const ListRowPtr& row);
    void deleteListRowAtIndexPath(IndexPath indexPath);
    // Rebuilds the ID index from the sections; of two rows with one ID the later (section, then row) wins.
    void buildIDIndex();
    // A copy of the row's section, or an empty sequence when the section does not exist.
    ListRows rowsForKeyForListRow(const ListRowPtr& row) const;
    // Stores the sequence under the row's key, or removes the key when the sequence is empty.
    void setRowsForKey(ListRows rows, const ListRowPtr& row);

    // --- Reading

    std::vector<std::string> keys() const;        // sorted by KeyOrder
    std::string keyForSection(int section) const; // empty text out of range
    // The section stored under keyForSection(section), or null when there is none. Valid until the list changes.
    const ListRows* rowsForSection(int section) const;
    ListRowPtr listRowAtIndex(IndexPath indexPath) const;                           // null when the path names no row
    ListRows listRowsForIndexPaths(const std::vector<IndexPath>& indexPaths) const; // paths naming no row are skipped
    static std::string idIndexKeyForRowID(std::int32_t rowID);
    std::optional<IndexPath> indexPathForRowID(std::int32_t rowID) const;
    bool isRowIDInList(std::int32_t rowID) const;
    ListRowPtr listRowWithID(std::int32_t rowID) const;
    // The ID keys of the index (each distinct ID once, in no particular order); absent before any index.
    std::optional<std::vector<std::string>> IDs() const;
    // The 26 titles "A" ... "Z" when the list holds 30 rows or more; absent otherwise.
    std::optional<std::vector<std::string>> index() const;
    // A new data source of this object's own class, bound to the same session (its setupObject runs), holding
    // the same row objects that pass the filter, in their sections and order. Its ID index is not built.
    std::shared_ptr<VeltoSessionBasedDataSource> listUsingFilter(const VeltoListRowFilter& filter) const;

    const SectionMap& list() const { return m_list; }
    std::int32_t rowCount() const { return m_rowCount; }
    void setRowCount(std::int32_t rowCount) { m_rowCount = rowCount; }
    // Recorded for the owner; no operation here reads or changes it.
    std::int32_t selectedRowID() const { return m_selectedRowID; }
    void setSelectedRowID(std::int32_t rowID) { m_selectedRowID = rowID; }
    const std::optional<IDIndex>& idIndex() const { return m_idIndex; }
    void setIdIndex(std::optional<IDIndex> idIndex) { m_idIndex = std::move(idIndex); }
    const std::string& cellIdentifier() const { return m_cellIdentifier; }
    void setCellIdentifier(const std::string& cellIdentifier) { m_cellIdentifier = cellIdentifier; }

    // --- Supplied by subclasses

    // The row's section key; the base puts every row under the empty key.
    virtual std::string keyForListRow(const ListRowPtr& row) const;
    // A new, empty row of the subclass's row class, bound to this data source's session.
    // Base: throws VeltoMissingMethodImplementation.
    virtual ListRowPtr newListRow();
    // Fills the cell for the row. Base: throws VeltoMissingMethodImplementation.
    virtual void formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row);

    // --- Table view data source (the table view is only used to obtain cells)

    int numberOfSectionsInTableView(TableView& tableView) override;
    int numberOfRowsInSection(TableView& tableView, int section) override;
    std::optional<std::string> titleForHeaderInSection(TableView& tableView, int section) override;
    // A reusable cell with cellIdentifier (or a new one), filled by formatUITableViewCell().
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tableView, IndexPath indexPath) override;
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(TableView& tableView) override;
    // The first section whose key begins with the title's character (case-sensitive), or -1; the empty key
    // never matches. `index` is not used.
    int sectionForSectionIndexTitle(TableView& tableView, const std::string& title, int index) override;

    // The first character of a text as UTF-8 (one byte for ASCII, the whole character otherwise; one byte of
    // malformed text); empty for the empty text.
    static std::string firstCharacterOfText(std::string_view text);

private:
    SectionMap m_list;
    std::int32_t m_rowCount = 0;
    std::optional<IDIndex> m_idIndex;
    std::int32_t m_selectedRowID = 0;
    std::string m_cellIdentifier;
};
