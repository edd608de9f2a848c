/*
 * Keeps the session's candidates in sections by first character and tracks the minister's ticked
 * rows in m_selectedRows. Rows are compared as row objects (shared pointers), not by ID. A tap
 * goes through toggleRowSelectionAtIndexPath, which asks isRowSelectedAtIndexPath and then selects
 * or deselects, with the cell's check image set to match. selectedCandidates puts those same row
 * objects into a confirmation list, and a removal there calls back into this list's
 * deselectCandidate, so both lists agree on the selection.
 */
#include "CandidateList.h"

#include <algorithm>

// A fresh setup starts with nothing selected, after the base class's own setup.
void CandidateList::setupObject() {
    VeltoSessionBasedDataSource::setupObject();
    setCellIdentifier(cellIdentifierText);
    m_selectedRows.clear();
}

void CandidateList::loadCandidates() {
    buildListWithSQLQuery(candidatesQuery);
}

CandidateList::ListRowPtr CandidateList::newListRow() {
    return VeltoSessionBasedObject::create<Candidate>(session());
}

std::string CandidateList::keyForListRow(const ListRowPtr& row) const {
    if (m_isConfirmationList || !row) {
        return {};
    }
    const OptString name = row->stringForComparingAndFiltering();
    return name ? firstCharacterOfText(*name) : std::string();
}

void CandidateList::formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) {
    const auto* candidate = dynamic_cast<const Candidate*>(row.get());
    // A row that is not a Candidate still shows its comparison string.
    cell.setText(candidate ? candidate->name() : row->stringForComparingAndFiltering());
    cell.setTextColor(Color::blackColor());
    // The check follows whatever row this row's ID leads to; a row without an index path shows
    // none.
    const std::optional<IndexPath> indexPath = indexPathForRowID(row->ID());
    setImageOnCell(&cell, indexPath && isRowSelectedAtIndexPath(*indexPath));
}

void CandidateList::setImageOnCell(TableViewCell* cell, bool selected) {
    if (cell == nullptr) {
        return;
    }
    cell->setImageName(selected ? OptString(checkImageName) : std::nullopt);
    // The check mark, for those who cannot see it; a ballot's rows are all chosen, so they tick nothing.
    cell->setAccessibilityChecked(m_isConfirmationList ? std::nullopt : std::optional<bool>(selected));
}

bool CandidateList::isRowSelectedAtIndexPath(IndexPath indexPath) const {
    const ListRowPtr row = listRowAtIndex(indexPath);
    return row && std::any_of(m_selectedRows.begin(), m_selectedRows.end(),
                              [&](const std::shared_ptr<Candidate>& selected) { return selected == row; });
}

void CandidateList::toggleRowSelectionAtIndexPath(IndexPath indexPath, TableViewCell* cell) {
    if (isRowSelectedAtIndexPath(indexPath)) {
        deselectRowAtIndexPath(indexPath, cell);
    } else {
        selectRowAtIndexPath(indexPath, cell);
    }
}

void CandidateList::selectRowAtIndexPath(IndexPath indexPath, TableViewCell* cell) {
    // With maxCandidatesAllowed 3 and three rows ticked, selectionCount is 3, so a fourth tick
    // changes neither the cell nor the selection.
    if (maxCandidatesReached()) {
        return;
    }
    auto candidate = std::dynamic_pointer_cast<Candidate>(listRowAtIndex(indexPath));
    if (!candidate) {
        return;
    }
    setImageOnCell(cell, true);
    m_selectedRows.push_back(std::move(candidate));
}

void CandidateList::deselectRowAtIndexPath(IndexPath indexPath, TableViewCell* cell) {
    setImageOnCell(cell, false);
    deselectCandidate(listRowAtIndex(indexPath));
}

void CandidateList::deselectCandidate(const ListRowPtr& candidate) {
    if (!candidate) {
        return;
    }
    // Every entry holding this very object goes; another object with the same ID stays.
    std::erase_if(m_selectedRows, [&](const std::shared_ptr<Candidate>& selected) { return selected == candidate; });
}

void CandidateList::removeSelectedCandidateAtIndexPath(IndexPath indexPath, TableViewCell*) {
    deselectCandidate(listRowAtIndex(indexPath));
}

std::int32_t CandidateList::selectionCount() const {
    return m_isConfirmationList ? rowCount() : static_cast<std::int32_t>(m_selectedRows.size());
}

bool CandidateList::maxCandidatesReached() const {
    // A maximum of 0 counts as reached at once, since an empty selection's count is 0.
    return selectionCount() == m_maxCandidatesAllowed;
}

std::shared_ptr<CandidateList> CandidateList::selectedCandidates() {
    auto confirmation = VeltoSessionBasedObject::create<CandidateList>(session());
    // Before any row goes in, so that every row keys into the one empty-key section.
    confirmation->setIsConfirmationList(true);
    confirmation->buildListWithListRows(ListRows(m_selectedRows.begin(), m_selectedRows.end()));
    confirmation->setParentList(std::static_pointer_cast<CandidateList>(shared_from_this()));
    confirmation->setMaxCandidatesAllowed(m_maxCandidatesAllowed);
    return confirmation;
}

void CandidateList::removeCandidateFromConfirmationListWithIndexPath(IndexPath indexPath) {
    // The row is taken before the deletion, which changes what the index path names.
    const ListRowPtr row = listRowAtIndex(indexPath);
    if (!row) {
        return;
    }
    deleteListRowAtIndexPath(indexPath);
    if (m_parentList) {
        // The parent's selection holds this same object, so the pointer comparison there finds it.
        m_parentList->deselectCandidate(row);
    }
}
