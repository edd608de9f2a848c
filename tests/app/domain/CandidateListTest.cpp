/*
 * Checks the candidate list against a fresh clone of the demo election: loading the server's
 * candidates into sections keyed by initial, the cells an in-memory table view gets for each row,
 * selection capped by the allowance, and the confirmation list built from the selection. Each test
 * loads the list first, then sets an allowance before selecting, since the allowance starts at
 * zero. Taps go through the cell the table shows, so the check image is read back from that cell.
 * Removing a row from the confirmation list deselects it in its parent list.
 */
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "InMemoryTableView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The image name a cell carries while its row is selected; unselected cells carry none.
const char* const checkImage = "green_check_thick.png";

// Each test gets its own DemoElection, so server updates such as a changed allowance stay within
// that test.
class CandidateListTest : public ::testing::Test {
protected:
    std::shared_ptr<CandidateList> loadedList() {
        auto list = VeltoSessionBasedObject::create<CandidateList>(&election.session);
        list->loadCandidates();
        return list;
    }
    // Taps a row as the selection screen does: toggles it with the cell the table shows for it.
    void tap(CandidateList& list, InMemoryTableView& table, IndexPath path) {
        // Handing over the table's cell lets the toggle update that cell's check; elsewhere
        // selectRowAtIndexPath is given nullptr and selects without a cell.
        list.toggleRowSelectionAtIndexPath(path, table.cellForRowAtIndexPath(path).get());
    }
    OptString imageAt(InMemoryTableView& table, IndexPath path) {
        return table.cellForRowAtIndexPath(path)->imageName();
    }

    DemoElection election;
};

// "<absent>" marks a row that has no comparison string, which keeps it apart from the nameless
// candidate, whose name is the empty string.
std::string nameOf(const VeltoSessionBasedDataSource::ListRowPtr& row) {
    return row->stringForComparingAndFiltering().value_or("<absent>");
}

// --- Loading

TEST_F(CandidateListTest, loadingGroupsTheServersCandidatesByInitialSortedByName) {
    // Capture starts just before loading, so the only statements recorded are those sent by
    // loading.
    LogCapture log;
    auto list = loadedList();
    EXPECT_EQ(executedStatements(log), std::vector<std::string>{CandidateList::candidatesQuery});

    // Every candidate of the server, by its key and name.
    std::map<std::int32_t, std::string> expected;
    // The expected candidates come from the server through a superuser query, independent of the
    // list's own query.
    for (const ResultRow& row :
         election.db.superQuery("SELECT piid, pcfullindividualname FROM vote.get_candidates_for_session()")) {
        expected[std::stoi(row.at("piid"))] = row.at("pcfullindividualname");
    }
    ASSERT_EQ(expected.size(), 40u);
    EXPECT_EQ(list->rowCount(), 40);
    std::map<std::int32_t, std::string> loaded;
    for (const auto& [key, rows] : list->list()) {
        for (const auto& row : rows) {
            loaded[row->ID()] = nameOf(row);
            // A lookup by ID returns the very same shared row object that is stored in the
            // section.
            EXPECT_EQ(list->listRowWithID(row->ID()), row);
        }
    }
    EXPECT_EQ(loaded, expected);

    // The nameless candidate leads under the empty key; lower-case initials stand next to upper-case ones.
    const auto keys = list->keys();
    // The empty key sorts before every initial, and the nameless candidate is row 0 of section 0.
    EXPECT_EQ(keys.front(), "");
    EXPECT_EQ(nameOf(list->listRowAtIndex({0, 0})), "");
    // Keys are case-sensitive: "D" and "d" are separate sections, with "d" directly after "D".
    auto upperD = std::find(keys.begin(), keys.end(), "D");
    ASSERT_NE(upperD, keys.end());
    ASSERT_NE(upperD + 1, keys.end());
    EXPECT_EQ(*(upperD + 1), "d");
    const int sectionD = static_cast<int>(upperD - keys.begin());
    std::vector<std::string> upper, lower;
    for (const auto& row : *list->rowsForSection(sectionD)) {
        upper.push_back(nameOf(row));
    }
    for (const auto& row : *list->rowsForSection(sectionD + 1)) {
        lower.push_back(nameOf(row));
    }
    EXPECT_EQ(upper, std::vector<std::string>{"Dmitri Volkov"});
    EXPECT_EQ(lower, (std::vector<std::string>{"da Costa", "de Groot"}));
    for (int section = 0; section < static_cast<int>(keys.size()); ++section) {
        const auto& rows = *list->rowsForSection(section);
        // This checks that no row compares less than the row before it, so equal neighbours pass.
        EXPECT_TRUE(
            std::is_sorted(rows.begin(), rows.end(),
                           [](const auto& a, const auto& b) { return a->compare(*b) == std::weak_ordering::less; }))
            << "section " << keys[static_cast<std::size_t>(section)];
    }

    // 40 rows: the index strip is shown, and D leads to the upper-case section only.
    InMemoryTableView table(list.get());
    // With 40 rows the list offers index titles for the table.
    ASSERT_TRUE(list->sectionIndexTitlesForTableView(table).has_value());
    // Title "D" resolves to the upper-case section, not to the "d" section that follows it.
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "D", 3), sectionD);
}

TEST_F(CandidateListTest, cellsShowTheNameInBlackAndTheCheckOnlyOnSelectedRows) {
    auto list = loadedList();
    list->setMaxCandidatesAllowed(5);
    // The row is selected before the table loads and with no cell, so the cell built later must
    // show the check by itself.
    list->selectRowAtIndexPath({2, 0}, nullptr);
    InMemoryTableView table(list.get());
    table.reloadData();

    for (int section = 0; section < list->numberOfSectionsInTableView(table); ++section) {
        for (int row = 0; row < list->numberOfRowsInSection(table, section); ++row) {
            auto cell = table.cellForRowAtIndexPath({section, row});
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->reuseIdentifier(), "candidateRow");
            EXPECT_EQ(cell->text(), nameOf(list->listRowAtIndex({section, row})));
            EXPECT_EQ(cell->textColor(), Color::blackColor());
            const bool selected = section == 2 && row == 0;
            // Exactly one of the 40 cells, the one at (2, 0), carries the check.
            EXPECT_EQ(cell->imageName(), selected ? OptString(checkImage) : std::nullopt) << section << "," << row;
        }
    }
}

// --- Selection within the allowance

TEST_F(CandidateListTest, selectionStopsAtTheAllowanceUntilARowIsDeselected) {
    // The allowance of 2 is set on the server before loading and reaches the list through
    // votingSessionData, not by a literal.
    election.db.superQuery("UPDATE vote.voting_session SET total_allowed = 2 WHERE is_current");
    auto list = loadedList();
    list->setMaxCandidatesAllowed(election.session.votingSessionData().totalAllowed());
    ASSERT_EQ(list->maxCandidatesAllowed(), 2);
    InMemoryTableView table(list.get());
    table.reloadData();
    const IndexPath first{1, 0}, second{2, 0}, third{3, 0};

    tap(*list, table, first);
    tap(*list, table, second);
    EXPECT_TRUE(list->maxCandidatesReached());
    // At the cap, the third tap changes neither the selection nor that cell's image.
    tap(*list, table, third); // refused silently
    EXPECT_EQ(list->selectionCount(), 2);
    EXPECT_TRUE(list->isRowSelectedAtIndexPath(first));
    EXPECT_TRUE(list->isRowSelectedAtIndexPath(second));
    EXPECT_FALSE(list->isRowSelectedAtIndexPath(third));
    EXPECT_EQ(imageAt(table, first), checkImage);
    EXPECT_EQ(imageAt(table, second), checkImage);
    EXPECT_EQ(imageAt(table, third), std::nullopt);

    tap(*list, table, first); // a deselection always succeeds and makes room
    EXPECT_EQ(imageAt(table, first), std::nullopt);
    EXPECT_FALSE(list->maxCandidatesReached());
    tap(*list, table, third);
    EXPECT_EQ(imageAt(table, third), checkImage);
    // The selection keeps the order of selection: first was removed, so second precedes third.
    EXPECT_EQ(list->selectedRows(), (std::vector<std::shared_ptr<Candidate>>{
                                        std::static_pointer_cast<Candidate>(list->listRowAtIndex(second)),
                                        std::static_pointer_cast<Candidate>(list->listRowAtIndex(third))}));
}

TEST_F(CandidateListTest, anAllowanceOfZeroAllowsNothing) {
    auto list = loadedList();
    InMemoryTableView table(list.get());
    table.reloadData();
    // setMaxCandidatesAllowed is never called here, so the allowance stays 0 and the first tap is
    // refused.
    ASSERT_EQ(list->maxCandidatesAllowed(), 0);
    tap(*list, table, {1, 0});
    EXPECT_EQ(list->selectionCount(), 0);
    EXPECT_EQ(imageAt(table, {1, 0}), std::nullopt);
}

// --- The confirmation list

TEST_F(CandidateListTest, confirmationListSharesTheSelectedRowsInOneEmptyKeySection) {
    auto list = loadedList();
    list->setMaxCandidatesAllowed(5);
    // Selected out of name order, from different sections.
    for (IndexPath path : {IndexPath{5, 0}, IndexPath{1, 2}, IndexPath{8, 0}, IndexPath{2, 1}}) {
        list->selectRowAtIndexPath(path, nullptr);
    }
    const auto selected = list->selectedRows();
    ASSERT_EQ(selected.size(), 4u);

    // The confirmation list points to its parent, copies the allowance of 5, has an empty
    // selection of its own, and puts all its rows under the single key "".
    auto confirmation = list->selectedCandidates();
    EXPECT_TRUE(confirmation->isConfirmationList());
    EXPECT_EQ(confirmation->parentList(), list);
    EXPECT_EQ(confirmation->maxCandidatesAllowed(), 5);
    EXPECT_TRUE(confirmation->selectedRows().empty());
    EXPECT_EQ(confirmation->cellIdentifier(), "candidateRow");
    EXPECT_EQ(confirmation->keys(), std::vector<std::string>{""});
    EXPECT_EQ(confirmation->rowCount(), 4);
    // Its selectionCount equals its row count even though its own selectedRows is empty.
    EXPECT_EQ(confirmation->selectionCount(), 4);

    // The very row objects of the selection, sorted by name.
    VeltoSessionBasedDataSource::ListRows expected(selected.begin(), selected.end());
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return nameOf(a) < nameOf(b); });
    EXPECT_EQ(*confirmation->rowsForSection(0), expected);

    // Its cells show no check: its own selection is empty.
    InMemoryTableView table(confirmation.get());
    table.reloadData();
    for (const auto& cell : table.cells()[0]) {
        EXPECT_EQ(cell->imageName(), std::nullopt);
    }

    // Removing one there deselects that very row in the parent; the others keep their order.
    const auto removed = confirmation->listRowAtIndex({0, 1});
    confirmation->removeCandidateFromConfirmationListWithIndexPath({0, 1});
    EXPECT_EQ(confirmation->rowCount(), 3);
    EXPECT_EQ(confirmation->selectionCount(), 3);
    EXPECT_FALSE(confirmation->isRowIDInList(removed->ID()));
    std::vector<std::shared_ptr<Candidate>> remaining;
    // The parent's selection order is kept, minus the removed row.
    std::copy_if(selected.begin(), selected.end(), std::back_inserter(remaining),
                 [&](const auto& row) { return row != removed; });
    EXPECT_EQ(list->selectedRows(), remaining);
    // Removal only deselects; the row stays in the parent list as a candidate.
    EXPECT_TRUE(list->isRowIDInList(removed->ID())); // still a candidate, just not chosen

    // The IDs the submission sends are those of the remaining rows.
    auto ids = confirmation->IDs();
    ASSERT_TRUE(ids.has_value());
    std::vector<std::string> remainingIds;
    for (const auto& row : remaining) {
        remainingIds.push_back(std::to_string(row->ID()));
    }
    // Both ID lists are sorted before comparison, so the order of IDs() is not part of the check.
    std::sort(ids->begin(), ids->end());
    std::sort(remainingIds.begin(), remainingIds.end());
    EXPECT_EQ(*ids, remainingIds);
}

} // namespace
