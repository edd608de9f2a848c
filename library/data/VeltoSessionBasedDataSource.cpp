/*
 * Keeps list rows in sections keyed by a string the subclass chooses. Sections are ordered by a
 * case-folding key order and each section is sorted by the rows' own compare; a table view reads
 * them by section and row number. A second index maps row IDs to index paths: the full builds and
 * the deletes rebuild it, while addListRow and setRowsForKey leave it as it was. Subclasses supply
 * newListRow, keyForListRow and formatUITableViewCell.
 */
#include "VeltoSessionBasedDataSource.h"

#include "VeltoListRowFilter.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoPGSession.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr std::int32_t rowsForSectionIndex = 30;

unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool sortsBefore(const VeltoSessionBasedObjectListRow& a, const VeltoSessionBasedObjectListRow& b) {
    return a.compare(b) == std::weak_ordering::less;
}

} // namespace

// Orders by ASCII-folded bytes, then by length: "apple" comes before "Banana" since 'a' < 'b', and
// "ab" comes before "abc" as its prefix.
bool VeltoSessionBasedDataSource::KeyOrder::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char fa = foldAscii(static_cast<unsigned char>(a[i]));
        const unsigned char fb = foldAscii(static_cast<unsigned char>(b[i]));
        if (fa != fb) {
            return fa < fb;
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Equal without regard to case ("a" and "A"): still two sections, in character-code order.
    return a < b;
}

// --- Building and changing

void VeltoSessionBasedDataSource::buildListWithSQLQuery(const std::string& sql) {
    // Without a session or a result the list is rebuilt empty rather than left as it was.
    std::shared_ptr<VeltoPGResult> result = session() ? session()->execute(sql) : nullptr;
    ListRows rows;
    if (result) {
        for (const ResultRow& resultRow : result->resultsArray()) {
            ListRowPtr row = newListRow();
            row->loadFromResultRow(resultRow);
            rows.push_back(std::move(row));
        }
    }
    buildListWithListRows(rows);
}

void VeltoSessionBasedDataSource::buildListWithListRows(const ListRows& rows) {
    m_list.clear();
    m_rowCount = 0;
    // Adding the rows one by one at their sorted places would move every later row of the section on each
    // addition. Grouping first and then sorting each section stably gives the same sections in the same order
    // (rows that compare equal stay in the given order, as they would after successive additions) at
    // O(n log n) for the whole build.
    for (const ListRowPtr& row : rows) {
        // Null rows are skipped and not counted.
        if (!row) {
            continue;
        }
        // operator[] creates a section on first use, so only keys that have rows appear.
        m_list[keyForListRow(row)].push_back(row);
        ++m_rowCount;
    }
    for (auto& [key, section] : m_list) {
        std::stable_sort(section.begin(), section.end(),
                         [](const ListRowPtr& a, const ListRowPtr& b) { return sortsBefore(*a, *b); });
    }
    buildIDIndex();
}

void VeltoSessionBasedDataSource::addListRow(const ListRowPtr& row) {
    if (!row) {
        return;
    }
    ListRows& section = m_list[keyForListRow(row)];
    // Rows often arrive in order (filtered copies walk a sorted list): then the new row goes last at the cost
    // of one comparison.
    if (section.empty() || !sortsBefore(*row, *section.back())) {
        section.push_back(row);
    } else {
        // upper_bound places the row after those that compare equal to it, so equal rows keep
        // their arrival order, the same outcome as the stable sort of a full build.
        auto place = std::upper_bound(section.begin(), section.end(), row,
                                      [](const ListRowPtr& a, const ListRowPtr& b) { return sortsBefore(*a, *b); });
        section.insert(place, row);
    }
    // The ID index is not refreshed here; indexPathForRowID keeps answering with the paths from
    // the last buildIDIndex.
    ++m_rowCount;
}

void VeltoSessionBasedDataSource::deleteListRow(const ListRowPtr& row) {
    if (!row) {
        return;
    }
    // The section is found through keyForListRow, so the row's key must be the one it had when
    // added; the row itself is matched by pointer, not by value.
    auto section = m_list.find(keyForListRow(row));
    if (section == m_list.end()) {
        return;
    }
    auto it = std::find(section->second.begin(), section->second.end(), row);
    if (it == section->second.end()) {
        return;
    }
    section->second.erase(it);
    // Dropping an emptied section shifts the numbers of later sections; the index rebuild below
    // follows that change.
    if (section->second.empty()) {
        m_list.erase(section);
    }
    --m_rowCount;
    buildIDIndex();
}

void VeltoSessionBasedDataSource::deleteListRowAtIndexPath(IndexPath indexPath) {
    deleteListRow(listRowAtIndex(indexPath));
}

void VeltoSessionBasedDataSource::buildIDIndex() {
    IDIndex idIndex;
    idIndex.reserve(static_cast<std::size_t>(std::max(m_rowCount, 0)));
    // Sections are numbered in the map's key order, matching numberOfSectionsInTableView and
    // keyForSection; for a duplicate ID the later position overwrites the earlier one.
    int sectionNumber = 0;
    for (const auto& [key, section] : m_list) {
        for (std::size_t position = 0; position < section.size(); ++position) {
            idIndex[idIndexKeyForRowID(section[position]->ID())] = IndexPath{sectionNumber, static_cast<int>(position)};
        }
        ++sectionNumber;
    }
    m_idIndex = std::move(idIndex);
}

VeltoSessionBasedDataSource::ListRows VeltoSessionBasedDataSource::rowsForKeyForListRow(const ListRowPtr& row) const {
    auto it = m_list.find(keyForListRow(row));
    return it == m_list.end() ? ListRows{} : it->second;
}

// Replaces or removes a whole section without touching m_rowCount or the ID index.
void VeltoSessionBasedDataSource::setRowsForKey(ListRows rows, const ListRowPtr& row) {
    const std::string key = keyForListRow(row);
    if (rows.empty()) {
        m_list.erase(key);
    } else {
        m_list[key] = std::move(rows);
    }
}

// --- Reading

std::vector<std::string> VeltoSessionBasedDataSource::keys() const {
    std::vector<std::string> keys;
    keys.reserve(m_list.size());
    for (const auto& entry : m_list) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::string VeltoSessionBasedDataSource::keyForSection(int section) const {
    if (section < 0 || static_cast<std::size_t>(section) >= m_list.size()) {
        return {};
    }
    // Walks the map from its start, so this costs one step for each earlier section.
    return std::next(m_list.begin(), section)->first;
}

const VeltoSessionBasedDataSource::ListRows* VeltoSessionBasedDataSource::rowsForSection(int section) const {
    auto it = m_list.find(keyForSection(section));
    return it == m_list.end() ? nullptr : &it->second;
}

VeltoSessionBasedDataSource::ListRowPtr VeltoSessionBasedDataSource::listRowAtIndex(IndexPath indexPath) const {
    const ListRows* rows = rowsForSection(indexPath.section);
    // Any negative or too-large section or row gives null instead of an out-of-range access.
    if (rows == nullptr || indexPath.row < 0 || static_cast<std::size_t>(indexPath.row) >= rows->size()) {
        return nullptr;
    }
    return (*rows)[static_cast<std::size_t>(indexPath.row)];
}

VeltoSessionBasedDataSource::ListRows
VeltoSessionBasedDataSource::listRowsForIndexPaths(const std::vector<IndexPath>& indexPaths) const {
    ListRows rows;
    rows.reserve(indexPaths.size());
    // Paths that name no row are skipped, so the result can be shorter than the input.
    for (IndexPath indexPath : indexPaths) {
        if (ListRowPtr row = listRowAtIndex(indexPath)) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// The index key is the decimal text of the ID, so 42 becomes "42".
std::string VeltoSessionBasedDataSource::idIndexKeyForRowID(std::int32_t rowID) {
    return std::to_string(rowID);
}

std::optional<IndexPath> VeltoSessionBasedDataSource::indexPathForRowID(std::int32_t rowID) const {
    if (!m_idIndex) {
        return std::nullopt;
    }
    auto it = m_idIndex->find(idIndexKeyForRowID(rowID));
    if (it == m_idIndex->end()) {
        return std::nullopt;
    }
    return it->second;
}

bool VeltoSessionBasedDataSource::isRowIDInList(std::int32_t rowID) const {
    return indexPathForRowID(rowID).has_value();
}

VeltoSessionBasedDataSource::ListRowPtr VeltoSessionBasedDataSource::listRowWithID(std::int32_t rowID) const {
    std::optional<IndexPath> indexPath = indexPathForRowID(rowID);
    return indexPath ? listRowAtIndex(*indexPath) : nullptr;
}

std::optional<std::vector<std::string>> VeltoSessionBasedDataSource::IDs() const {
    if (!m_idIndex) {
        return std::nullopt;
    }
    std::vector<std::string> ids;
    ids.reserve(m_idIndex->size());
    // The IDs come out in the index's own iteration order.
    for (const auto& entry : *m_idIndex) {
        ids.push_back(entry.first);
    }
    return ids;
}

std::optional<std::vector<std::string>> VeltoSessionBasedDataSource::index() const {
    // Below 30 rows there is no section index; from 30 rows on it is always A to Z, whatever
    // sections exist.
    if (m_rowCount < rowsForSectionIndex) {
        return std::nullopt;
    }
    std::vector<std::string> titles;
    for (char letter : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ")) {
        titles.emplace_back(1, letter);
    }
    return titles;
}

std::shared_ptr<VeltoSessionBasedDataSource>
VeltoSessionBasedDataSource::listUsingFilter(const VeltoListRowFilter& filter) const {
    // The copy shares this list's row objects. Sections are walked in order, so each matching row
    // takes the cheap append path of addListRow.
    auto copy = std::static_pointer_cast<VeltoSessionBasedDataSource>(newObjectOfSameClass(session()));
    for (const auto& entry : m_list) {
        for (const ListRowPtr& row : entry.second) {
            if (filter.filterMatchesListRow(*row)) {
                copy->addListRow(row);
            }
        }
    }
    return copy;
}

// --- Supplied by subclasses

std::string VeltoSessionBasedDataSource::keyForListRow(const ListRowPtr&) const {
    // Every row gets the empty key, so a subclass that keeps this default has a single section.
    return {};
}

VeltoSessionBasedDataSource::ListRowPtr VeltoSessionBasedDataSource::newListRow() {
    throw VeltoMissingMethodImplementation(
        "newListRow must be implemented in the VeltoSessionBasedDataSource subclass");
}

void VeltoSessionBasedDataSource::formatUITableViewCell(TableViewCell&, const ListRowPtr&) {
    throw VeltoMissingMethodImplementation(
        "formatUITableViewCell:forListRow: must be implemented in the VeltoSessionBasedDataSource subclass");
}

// --- Table view data source

int VeltoSessionBasedDataSource::numberOfSectionsInTableView(TableView&) {
    return static_cast<int>(m_list.size());
}

int VeltoSessionBasedDataSource::numberOfRowsInSection(TableView&, int section) {
    const ListRows* rows = rowsForSection(section);
    return rows == nullptr ? 0 : static_cast<int>(rows->size());
}

std::optional<std::string> VeltoSessionBasedDataSource::titleForHeaderInSection(TableView&, int section) {
    return keyForSection(section);
}

std::shared_ptr<TableViewCell> VeltoSessionBasedDataSource::cellForRowAtIndexPath(TableView& tableView,
                                                                                  IndexPath indexPath) {
    std::shared_ptr<TableViewCell> cell = tableView.dequeueReusableCellWithIdentifier(m_cellIdentifier);
    if (!cell) {
        // A new cell is made only when the table has none to reuse.
        cell = std::make_shared<TableViewCell>(m_cellIdentifier);
    }
    // For a path that names no row the cell is returned unformatted.
    if (ListRowPtr row = listRowAtIndex(indexPath)) {
        formatUITableViewCell(*cell, row);
    }
    return cell;
}

std::optional<std::vector<std::string>> VeltoSessionBasedDataSource::sectionIndexTitlesForTableView(TableView&) {
    return index();
}

int VeltoSessionBasedDataSource::sectionForSectionIndexTitle(TableView&, const std::string& title, int) {
    int sectionNumber = 0;
    for (const auto& entry : m_list) {
        // Compares the section key's first character exactly, case included: with sections "apple"
        // and "Banana", title "B" gives 1 and "A" gives -1.
        if (!entry.first.empty() && firstCharacterOfText(entry.first) == title) {
            return sectionNumber;
        }
        ++sectionNumber;
    }
    return -1;
}

std::string VeltoSessionBasedDataSource::firstCharacterOfText(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    // The lead byte fixes the UTF-8 sequence length: 0xC2–0xDF gives two, 0xE0–0xEF three and
    // 0xF0–0xF4 four, and any other byte counts as one; "é" (0xC3 0xA9) gives two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    }
    // A sequence cut short by the end of the text, or broken by a byte outside 0x80–0xBF, falls
    // back to the lead byte alone.
    if (length > text.size()) {
        return std::string(text.substr(0, 1));
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            return std::string(text.substr(0, 1));
        }
    }
    return std::string(text.substr(0, length));
}
