/*
 * Tests the sectioned, sorted row list through LetterList, a subclass that keys each row by its
 * name's first character, with NamedRow rows built by small helpers. The tests cover key order and
 * index titles, the index titles that appear at 30 rows, sorting by additions versus whole builds,
 * and the ID index, which builds and deletions refresh but single additions do not. They also
 * cover deletion by object identity, filtered copies of the subclass, cells filled through an
 * InMemoryTableView, and the exceptions raised where the base lacks a required method.
 */
#include "VeltoSessionBasedDataSource.h"
#include "InMemoryTableView.h"
#include "VeltoListRowFilter.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoSessionBasedObjectListRow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using ListRowPtr = VeltoSessionBasedDataSource::ListRowPtr;
using ListRows = VeltoSessionBasedDataSource::ListRows;

// A row sorted and filtered by its name.
class NamedRow : public VeltoSessionBasedObjectListRow {
public:
    using VeltoSessionBasedObjectListRow::VeltoSessionBasedObjectListRow;
    // The only text a NamedRow offers for sorting, sectioning and filtering. An absent name and an
    // empty one are distinct values, and the empty-filter test tells them apart.
    OptString name;
    OptString stringForComparingAndFiltering() const override { return name; }
};

// Sections by the name's first character, like the candidate list; or, with sectionByInitial off, the base
// key (one section).
class LetterList : public VeltoSessionBasedDataSource {
public:
    using VeltoSessionBasedDataSource::VeltoSessionBasedDataSource;
    // Read on every keyForListRow call, so it must be set before rows are added or built, as the
    // base-key test does.
    bool sectionByInitial = true;
    // Counts setupObject runs. The filtered-copy test expects 1 on the copy, so copies are set up
    // exactly once.
    int setupRuns = 0;

    std::string keyForListRow(const ListRowPtr& row) const override {
        if (!sectionByInitial) {
            return VeltoSessionBasedDataSource::keyForListRow(row);
        }
        const OptString text = row->stringForComparingAndFiltering();
        // Rows without a name get the empty key. The keys test shows the empty key ordered before
        // every letter.
        return text ? firstCharacterOfText(*text) : std::string();
    }
    // The base raises VeltoMissingMethodImplementation here. This override lets the list create
    // NamedRow rows in its own session.
    ListRowPtr newListRow() override { return create<NamedRow>(session()); }
    // The cell shows the row's name as text and its ID in decimal as detail; the cells test checks
    // both.
    void formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) override {
        cell.setText(row->stringForComparingAndFiltering());
        cell.setDetailText(std::to_string(row->ID()));
    }

protected:
    // "letterRow" is the identifier that reused cells and filtered copies report back in the
    // tests.
    void setupObject() override {
        VeltoSessionBasedDataSource::setupObject();
        setCellIdentifier("letterRow");
        ++setupRuns;
    }
};

// The row has no session (nullptr); the tests need only its ID and name.
std::shared_ptr<NamedRow> named(std::int32_t id, OptString name) {
    auto row = VeltoSessionBasedObject::create<NamedRow>(nullptr);
    row->setID(id);
    row->name = std::move(name);
    return row;
}

std::shared_ptr<LetterList> newList() {
    return VeltoSessionBasedObject::create<LetterList>(nullptr);
}

std::shared_ptr<LetterList> listOf(const ListRows& rows) {
    auto list = newList();
    list->buildListWithListRows(rows);
    return list;
}

// The names of a section's rows, in order.
std::vector<std::string> namesIn(const VeltoSessionBasedDataSource& list, int section) {
    // An out-of-range section yields an empty vector, because rowsForSection returns null there.
    std::vector<std::string> names;
    if (const ListRows* rows = list.rowsForSection(section)) {
        for (const ListRowPtr& row : *rows) {
            names.push_back(row->stringForComparingAndFiltering().value_or("<absent>"));
        }
    }
    return names;
}

// Every name begins with "Name", so all rows land in section "N", with IDs 1 to count. The row
// count is what decides when index titles appear.
ListRows rowsNamedFirstToLast(int count) {
    ListRows rows;
    for (int i = 0; i < count; ++i) {
        rows.push_back(named(i + 1, "Name " + std::to_string(i)));
    }
    return rows;
}

// --- Sections and keys

TEST(Sections, keysIgnoreCaseInOrderAndIndexTitlesReachOnlyTheirExactInitial) {
    InMemoryTableView table;
    auto list = listOf({named(1, "Cora"), named(2, "Bob"), named(3, ""), named(4, "adam"), named(5, "Beth")});

    // Keys are ordered ignoring case, so "a" precedes "B" even though 'B' has the lower character
    // code.
    EXPECT_EQ(list->keys(), (std::vector<std::string>{"", "a", "B", "C"}));
    ASSERT_EQ(list->numberOfSectionsInTableView(table), 4);
    for (int section = 0; section < 4; ++section) {
        EXPECT_EQ(list->titleForHeaderInSection(table, section), list->keys()[static_cast<std::size_t>(section)]);
    }
    // Within section B, "Beth" sorts before "Bob".
    EXPECT_EQ(namesIn(*list, 2), (std::vector<std::string>{"Beth", "Bob"}));
    EXPECT_EQ(list->numberOfRowsInSection(table, 2), 2);
    EXPECT_EQ(list->numberOfRowsInSection(table, 0), 1);

    // The empty key counts as a section, so B is the third; no key begins with an upper-case A.
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "B", 1), 2);
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "C", 2), 3);
    // No section for "A": the only a-section has the lower-case key "a", and title lookup needs an
    // exact match.
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "A", 0), -1);
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "Z", 25), -1);

    // Out-of-range sections, above or below, give the empty key rather than failing.
    EXPECT_EQ(list->keyForSection(4), "");
    EXPECT_EQ(list->keyForSection(-1), "");
    EXPECT_EQ(list->keyForSection(1), "a");
}

TEST(Sections, lowerAndUpperCaseInitialsAreTwoNeighbouringSections) {
    InMemoryTableView table;
    auto list = listOf({named(1, "Zed"), named(2, "anna"), named(3, "Anton"), named(4, "bert")});
    // Keys differing only in case sit side by side, upper-case first.
    EXPECT_EQ(list->keys(), (std::vector<std::string>{"A", "a", "b", "Z"}));
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "A", 0), 0);
    EXPECT_EQ(list->sectionForSectionIndexTitle(table, "B", 1), -1);
}

TEST(Sections, baseKeyPutsEveryRowIntoOneEmptyKeySectionThatNoIndexTitleReaches) {
    InMemoryTableView table;
    auto list = newList();
    list->sectionByInitial = false;
    list->buildListWithListRows(rowsNamedFirstToLast(30));

    ASSERT_EQ(list->numberOfSectionsInTableView(table), 1);
    EXPECT_EQ(list->titleForHeaderInSection(table, 0), "");
    EXPECT_EQ(list->numberOfRowsInSection(table, 0), 30);
    auto titles = list->sectionIndexTitlesForTableView(table);
    ASSERT_TRUE(titles.has_value());
    for (std::size_t i = 0; i < titles->size(); ++i) {
        // The single key is empty, so none of the 26 letter titles finds a section.
        EXPECT_EQ(list->sectionForSectionIndexTitle(table, (*titles)[i], static_cast<int>(i)), -1) << (*titles)[i];
    }
}

// --- Section index

TEST(SectionIndex, appearsWithTheThirtiethRowAsTheLettersAToZ) {
    InMemoryTableView table;
    auto list = listOf(rowsNamedFirstToLast(29));
    // At 29 rows there is no index. The 30th row adds one and deleting any row removes it, so the
    // count is checked on each call.
    EXPECT_EQ(list->sectionIndexTitlesForTableView(table), std::nullopt);

    list->addListRow(named(30, "Last"));
    auto titles = list->sectionIndexTitlesForTableView(table);
    ASSERT_TRUE(titles.has_value());
    std::vector<std::string> expected;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        expected.emplace_back(1, letter);
    }
    EXPECT_EQ(*titles, expected); // all 26, whether or not a section exists for the letter

    list->deleteListRow(list->listRowAtIndex({0, 0}));
    EXPECT_EQ(list->sectionIndexTitlesForTableView(table), std::nullopt);
}

// --- Sorting: additions one by one and whole builds agree with a stable sort of each section

TEST(Sorting, additionsAndBuildsKeepEachSectionSortedWithEqualRowsInArrivalOrder) {
    // The pool holds exact duplicates, a lower-case twin of "Mara", a prefix chain M, Ma, Mara,
    // Max, Mb, and an empty name. This exercises ties, case and byte-wise order.
    const std::vector<std::string> pool = {"Mara", "mara",   "Max", "Ma",           "Mb", "M",    "Zoe", "Anna",
                                           "Anna", "Albert", "Ada", "\xc3\x89mile", "",   "Mara", "Max", "Zack"};
    ListRows rows;
    // Six copies of each name with distinct IDs, 96 rows in all. Equal names can then be told
    // apart by arrival order.
    for (std::size_t i = 0; i < pool.size() * 6; ++i) {
        rows.push_back(named(static_cast<std::int32_t>(i), pool[i % pool.size()]));
    }
    // A fixed seed makes the shuffle, and any failure, repeat exactly from run to run.
    std::mt19937 random(20240611);
    std::shuffle(rows.begin(), rows.end(), random);

    auto added = newList();
    for (const ListRowPtr& row : rows) {
        added->addListRow(row);
    }
    auto built = listOf(rows);

    // The reference: group in arrival order, then sort each group stably by character code.
    std::map<std::string, ListRows> expected;
    for (const ListRowPtr& row : rows) {
        // The reference groups rows with the class's own firstCharacterOfText, so both sides agree
        // on what an initial is.
        expected[VeltoSessionBasedDataSource::firstCharacterOfText(*row->stringForComparingAndFiltering())].push_back(
            row);
    }
    for (auto& [key, section] : expected) {
        std::stable_sort(section.begin(), section.end(), [](const ListRowPtr& a, const ListRowPtr& b) {
            // Plain std::string comparison: byte-wise and case-sensitive. Within section M this
            // gives M, Ma, Mara, Mara, Max, Max, Mb, with equal names kept in arrival order by
            // stable_sort.
            return *a->stringForComparingAndFiltering() < *b->stringForComparingAndFiltering();
        });
    }

    for (const auto* list : {added.get(), built.get()}) {
        EXPECT_EQ(list->rowCount(), static_cast<std::int32_t>(rows.size()));
        ASSERT_EQ(list->list().size(), expected.size());
        for (const auto& [key, section] : expected) {
            auto it = list->list().find(key);
            ASSERT_NE(it, list->list().end()) << key;
            // Compares pointers, so the same row objects must appear, not equal copies.
            EXPECT_EQ(it->second, section) << "section " << key; // the same row objects, in the same order
        }
    }
}

TEST(Sorting, aBuildStartsFromAnEmptyList) {
    auto list = newList();
    for (const ListRowPtr& row : rowsNamedFirstToLast(5)) {
        list->addListRow(row);
    }
    auto only = named(100, "Only");
    // A build discards the five added rows rather than merging with them.
    list->buildListWithListRows({only});
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->keys(), (std::vector<std::string>{"O"}));
    EXPECT_EQ(list->listRowAtIndex({0, 0}), only);

    list->buildListWithListRows({});
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_TRUE(list->list().empty());
}

// --- ID index

TEST(IdIndex, aBuildIndexesEveryRowButAnAdditionAloneDoesNot) {
    auto list = newList();
    // Before the first build the list has no index at all, and IDs() is nullopt rather than an
    // empty vector.
    EXPECT_EQ(list->IDs(), std::nullopt); // no index before the first build
    EXPECT_FALSE(list->isRowIDInList(1));

    auto bob = named(12, "Bob");
    auto ann = named(7, "Ann");
    auto abe = named(3, "Abe");
    list->buildListWithListRows({bob, ann, abe});
    // Abe and Ann form section A, sorted Abe then Ann, and Bob is alone in section B.
    EXPECT_EQ(list->indexPathForRowID(3), (IndexPath{0, 0}));
    EXPECT_EQ(list->indexPathForRowID(7), (IndexPath{0, 1}));
    EXPECT_EQ(list->indexPathForRowID(12), (IndexPath{1, 0}));
    EXPECT_EQ(list->listRowWithID(7), ann);
    EXPECT_EQ(list->indexPathForRowID(8), std::nullopt);
    EXPECT_EQ(list->listRowWithID(8), nullptr);
    auto ids = list->IDs();
    ASSERT_TRUE(ids.has_value());
    std::sort(ids->begin(), ids->end());
    // IDs come back as strings, and string order puts "12" before "3".
    EXPECT_EQ(*ids, (std::vector<std::string>{"12", "3", "7"}));
    // Rows come back in the order of the paths asked for, not in list order.
    EXPECT_EQ(list->listRowsForIndexPaths({{1, 0}, {0, 0}}), (ListRows{bob, abe}));

    // An addition moves Ann but leaves the index as it was: it neither knows the new row nor the new places.
    auto aaron = named(42, "Aaron");
    list->addListRow(aaron);
    // The addition is not indexed, so the new ID is neither found nor resolvable to its row.
    EXPECT_FALSE(list->isRowIDInList(42));
    EXPECT_EQ(list->listRowWithID(42), nullptr);
    EXPECT_EQ(list->indexPathForRowID(7), (IndexPath{0, 1}));
    // Aaron sorted in at (0,0), pushing Abe to (0,1) and Ann to (0,2), while the stale index still
    // says (0,1) for Ann.
    EXPECT_EQ(list->listRowAtIndex({0, 2}), ann);

    // Rebuilding from the current positions brings the index up to date.
    list->buildIDIndex();
    EXPECT_EQ(list->indexPathForRowID(42), (IndexPath{0, 0}));
    EXPECT_EQ(list->indexPathForRowID(7), (IndexPath{0, 2}));
    EXPECT_EQ(list->listRowWithID(42), aaron);
}

TEST(IdIndex, ofTwoRowsWithOneIdTheLaterOneWins) {
    auto early = named(5, "Anna");
    auto later = named(5, "Zed");
    auto list = listOf({later, early});
    // Zed comes first in the input but sits at the later path (1,0), and it is the row the index
    // keeps. Duplicate IDs resolve by position after sorting, not by input order.
    EXPECT_EQ(list->indexPathForRowID(5), (IndexPath{1, 0}));
    EXPECT_EQ(list->listRowWithID(5), later);
}

// --- Deletion

TEST(Deletion, aRowObjectNotInTheListChangesNothing) {
    auto bob = named(2, "Bob");
    auto list = listOf({named(1, "Ann"), bob});
    auto twin = named(2, "Bob"); // equal fields, another object

    // Deletion goes by object identity: an equal-looking row, or one never added, removes nothing.
    list->deleteListRow(twin);
    list->deleteListRow(named(9, "Nobody"));
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->keys(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list->listRowWithID(2), bob);
}

TEST(Deletion, deletingTheLastRowOfASectionRemovesItAndReindexes) {
    InMemoryTableView table;
    auto ann = named(1, "Ann");
    auto bob = named(2, "Bob");
    auto cid = named(3, "Cid");
    auto list = listOf({ann, bob, cid});
    ASSERT_EQ(list->numberOfSectionsInTableView(table), 3);

    // Removing B's only row removes the section. The index is refreshed, so Cid moves from (2,0)
    // to (1,0).
    list->deleteListRowAtIndexPath({1, 0});
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 2);
    EXPECT_EQ(list->keys(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(list->rowCount(), 2);
    EXPECT_FALSE(list->isRowIDInList(2));
    EXPECT_EQ(list->indexPathForRowID(3), (IndexPath{1, 0})); // the index follows the removal
    // With B's section gone, asking for Bob's section rows yields an empty list.
    EXPECT_TRUE(list->rowsForKeyForListRow(bob).empty());

    list->deleteListRow(ann);
    list->deleteListRow(cid);
    EXPECT_EQ(list->numberOfSectionsInTableView(table), 0);
    EXPECT_EQ(list->rowCount(), 0);
}

// --- Filtered copies

TEST(FilteredCopy, holdsTheSameRowObjectsWhoseTextContainsTheFilterInAnyCaseInOrder) {
    auto arthur = named(1, "Arthur");
    auto bart = named(2, "Bart");
    auto mary = named(3, "MARY");
    auto carla = named(4, "Carla");
    auto clark = named(5, "Clark");
    auto list = listOf({clark, named(6, "Bob"), mary, named(7, "Anna"), carla, bart, arthur, named(8, "Ray")});

    // Matching ignores case: "MARY" passes for "ar", while "Ray" ("ray") and "Anna" do not.
    VeltoListRowFilter filter("ar");
    auto copy = list->listUsingFilter(filter);

    // The copy is created as the list's own subclass, so the subclass's keys and cell setup apply
    // to it.
    auto letterCopy = std::dynamic_pointer_cast<LetterList>(copy);
    ASSERT_NE(letterCopy, nullptr);      // the copy is of the list's own class ...
    EXPECT_EQ(letterCopy->setupRuns, 1); // ... set up like any new list
    EXPECT_EQ(copy->cellIdentifier(), "letterRow");
    EXPECT_EQ(copy->rowCount(), 5);
    EXPECT_EQ(copy->keys(), (std::vector<std::string>{"A", "B", "C", "M"}));
    EXPECT_EQ(*copy->rowsForSection(0), (ListRows{arthur}));
    EXPECT_EQ(*copy->rowsForSection(1), (ListRows{bart}));
    // Carla sorts before Clark within section C.
    EXPECT_EQ(*copy->rowsForSection(2), (ListRows{carla, clark}));
    EXPECT_EQ(*copy->rowsForSection(3), (ListRows{mary}));
    EXPECT_EQ(list->rowCount(), 8); // the original keeps all its rows
}

TEST(FilteredCopy, anEmptyFilterPassesOnlyRowsWithoutText) {
    auto untitled = named(3, std::nullopt);
    auto list = listOf({named(1, "Ann"), named(2, "Bob"), untitled});
    // Both an empty and an absent filter pass only the nameless row, so an empty filter does not
    // match every name.
    for (const OptString& text : {OptString(""), OptString()}) {
        auto copy = list->listUsingFilter(VeltoListRowFilter(text));
        EXPECT_EQ(copy->rowCount(), 1);
        EXPECT_EQ(copy->listRowAtIndex({0, 0}), untitled);
    }
}

// --- Cells

TEST(Cells, eachRowIsShownThroughTheSubclassInReusedCells) {
    auto list = listOf({named(1, "Bob"), named(2, "Ann"), named(3, "Abe")});
    InMemoryTableView table(list.get());
    table.reloadData();

    // Two sections, A and B, with Abe and Ann in A.
    ASSERT_EQ(table.cells().size(), 2u);
    ASSERT_EQ(table.cells()[0].size(), 2u);
    auto cell = table.cellForRowAtIndexPath({0, 1});
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->reuseIdentifier(), "letterRow");
    EXPECT_EQ(cell->text(), "Ann");
    EXPECT_EQ(cell->detailText(), "2");
    EXPECT_EQ(table.cellForRowAtIndexPath({1, 0})->text(), "Bob");
    // The first load creates every cell, so no cell is taken from the reuse pool.
    EXPECT_EQ(table.dequeueCount(), 0);

    table.reloadData(); // the cells shown before come back from the reuse pool
    // The second load takes all three earlier cells back from the pool and fills them again.
    EXPECT_EQ(table.dequeueCount(), 3);
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->text(), "Abe");
}

// --- Operations a subclass must supply

void expectMissingMethod(const std::function<void()>& operation, const std::string& reason) {
    // Fails if the operation returns normally. Exceptions of other types escape to gtest, which
    // also fails the test.
    try {
        operation();
        ADD_FAILURE() << "no exception for: " << reason;
    } catch (const VeltoMissingMethodImplementation& e) {
        // Checks both the fixed name and the message that states which method the subclass must
        // supply.
        EXPECT_STREQ(e.name(), "Missing method implementation");
        EXPECT_EQ(std::string(e.what()), reason);
    }
}

TEST(MissingMethodImplementation, theBaseRaisesItForTheRowClassAndTheCellContent) {
    auto base = VeltoSessionBasedObject::create<VeltoSessionBasedDataSource>(nullptr);
    expectMissingMethod([&] { base->newListRow(); },
                        "newListRow must be implemented in the VeltoSessionBasedDataSource subclass");

    // Building from given rows only sorts and keys them, so the base can do it without either
    // missing method.
    base->buildListWithListRows({named(1, "Ann")}); // building from given rows needs neither
    EXPECT_EQ(base->rowCount(), 1);
    InMemoryTableView table(base.get());
    // Reloading fills each cell through formatUITableViewCell, which the base does not implement.
    expectMissingMethod(
        [&] { table.reloadData(); },
        "formatUITableViewCell:forListRow: must be implemented in the VeltoSessionBasedDataSource subclass");
}

} // namespace
