#pragma once

#include "Candidate.h"
#include "IndexPath.h"
#include "TableViewCell.h"
#include "VeltoSessionBasedDataSource.h"

#include <cstdint>
#include <memory>
#include <vector>

// The candidates of the current voting session, sectioned by their names' first character, and the
// minister's selection of them in the order of ticking, up to maxCandidatesAllowed.
//
// selectedCandidates() builds the confirmation list: a second CandidateList with one section (the empty key)
// holding the very row objects of the selection; removing a row there also deselects it in the parent list.
class CandidateList : public VeltoSessionBasedDataSource {
public:
    using VeltoSessionBasedDataSource::VeltoSessionBasedDataSource;

    static constexpr const char* cellIdentifierText = "candidateRow";
    static constexpr const char* checkImageName = "green_check_thick.png";
    static constexpr const char* candidatesQuery =
        "SELECT pcfullindividualname AS name, piid AS id FROM vote.get_candidates_for_session()";

    // --- Loading and presentation

    // Rebuilds the list from the candidates statement (empty after a failed statement).
    void loadCandidates();
    // A new Candidate bound to this list's session.
    ListRowPtr newListRow() override;
    // Empty text for a confirmation list and for an empty or absent name; otherwise the name's first character
    // (no case folding: "a" and "A" are two sections). A name beginning with a non-ASCII character keys
    // under that whole character.
    std::string keyForListRow(const ListRowPtr& row) const override;
    // Text = the name, in black; the check image when the row at the row's ID index path is selected.
    void formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) override;
    // The check image "green_check_thick.png" when selected, no image otherwise, and the same said to assistive
    // technology (selection lists only). A null cell (a row not on screen) is left alone.
    void setImageOnCell(TableViewCell* cell, bool selected);

    // --- Selection (index paths must name rows of this list; cells may be null)

    bool isRowSelectedAtIndexPath(IndexPath indexPath) const;
    void toggleRowSelectionAtIndexPath(IndexPath indexPath, TableViewCell* cell);
    // Does nothing at all once maxCandidatesReached(); otherwise shows the check and appends the row.
    void selectRowAtIndexPath(IndexPath indexPath, TableViewCell* cell);
    // Removes the check and the row from the selection.
    void deselectRowAtIndexPath(IndexPath indexPath, TableViewCell* cell);
    // Removes this row object from the selection.
    void deselectCandidate(const ListRowPtr& candidate);
    // Removes the row from the selection; the cell is not touched.
    void removeSelectedCandidateAtIndexPath(IndexPath indexPath, TableViewCell* cell);
    // rowCount() for a confirmation list, the selection's length otherwise.
    std::int32_t selectionCount() const;
    bool maxCandidatesReached() const;
    // A new confirmation list built from the current selection (see the class comment).
    std::shared_ptr<CandidateList> selectedCandidates();
    // On a confirmation list: deletes the row at the path from this list, then deselects it in parentList.
    void removeCandidateFromConfirmationListWithIndexPath(IndexPath indexPath);

    bool isConfirmationList() const { return m_isConfirmationList; }
    void setIsConfirmationList(bool isConfirmationList) { m_isConfirmationList = isConfirmationList; }
    const std::vector<std::shared_ptr<Candidate>>& selectedRows() const { return m_selectedRows; }
    void setSelectedRows(std::vector<std::shared_ptr<Candidate>> rows) { m_selectedRows = std::move(rows); }
    std::int32_t maxCandidatesAllowed() const { return m_maxCandidatesAllowed; }
    void setMaxCandidatesAllowed(std::int32_t allowed) { m_maxCandidatesAllowed = allowed; }
    // For a confirmation list, the list whose selection it shows; held strongly (the parent does not hold
    // its confirmation lists, so there is no cycle).
    const std::shared_ptr<CandidateList>& parentList() const { return m_parentList; }
    void setParentList(std::shared_ptr<CandidateList> parent) { m_parentList = std::move(parent); }

protected:
    void setupObject() override;

private:
    bool m_isConfirmationList = false;
    std::vector<std::shared_ptr<Candidate>> m_selectedRows;
    std::int32_t m_maxCandidatesAllowed = 0;
    std::shared_ptr<CandidateList> m_parentList;
};
