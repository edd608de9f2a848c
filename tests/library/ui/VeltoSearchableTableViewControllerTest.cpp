// The searchable table screen tapped for real: what each user action runs, in order, and what the table shows.
#include "VeltoSearchableTableViewController.h"
#include "SearchBar.h"
#include "TableViewWidget.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoSessionBasedDataSource.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ListRowPtr = VeltoSessionBasedDataSource::ListRowPtr;

// A row whose only data is `name`; the data source sorts, sections and filters by the string
// returned here.
class NameRow : public VeltoSessionBasedObjectListRow {
public:
    using VeltoSessionBasedObjectListRow::VeltoSessionBasedObjectListRow;
    // Set after the row is created; `nameList` fills it before building the list.
    std::string name;
    OptString stringForComparingAndFiltering() const override { return name; }
};

// Names in sections by first letter.
class NameList : public VeltoSessionBasedDataSource {
public:
    using VeltoSessionBasedDataSource::VeltoSessionBasedDataSource;
    // The section key is the name's first character, so the seven test names fall into five
    // sections: A, B, C, M and Y.
    std::string keyForListRow(const ListRowPtr& row) const override {
        return firstCharacterOfText(row->stringForComparingAndFiltering().value_or(""));
    }
    // Rows that the list makes itself are NameRows bound to the list's own session.
    ListRowPtr newListRow() override { return create<NameRow>(session()); }
    void formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) override {
        cell.setText(row->stringForComparingAndFiltering());
    }
};

// Builds a list with no session, so neither it nor its rows need a database. The list's sections
// come from `keyForListRow`, so for the screen's names `list()` holds five entries.
std::shared_ptr<NameList> nameList(const std::vector<std::string>& names) {
    auto list = VeltoSessionBasedObject::create<NameList>(nullptr);
    VeltoSessionBasedDataSource::ListRows rows;
    for (const std::string& name : names) {
        auto row = VeltoSessionBasedObject::create<NameRow>(nullptr);
        row->name = name;
        rows.push_back(row);
    }
    list->buildListWithListRows(rows);
    return list;
}

// Hands the table whatever list the screen shows now, and notes each reload in the screen's log.
class LoggingSource : public TableViewDataSource {
public:
    // Holds references to the screen's `m_shown` and `log`. When the hook reassigns `m_shown`, the
    // next reload reads the new list without the table being told. Both references stay valid
    // because they are members of the same NamesScreen, declared before `m_source`.
    LoggingSource(std::shared_ptr<VeltoSessionBasedDataSource>& shown, std::vector<std::string>& log)
        : m_shown(shown), m_log(log) {}
    int numberOfSectionsInTableView(TableView& t) override {
        // Only the section count is logged, so each call here is one "reload" in the tests'
        // expected logs.
        m_log.push_back("reload");
        return m_shown->numberOfSectionsInTableView(t);
    }
    int numberOfRowsInSection(TableView& t, int s) override { return m_shown->numberOfRowsInSection(t, s); }
    std::optional<std::string> titleForHeaderInSection(TableView& t, int s) override {
        return m_shown->titleForHeaderInSection(t, s);
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, IndexPath p) override {
        return m_shown->cellForRowAtIndexPath(t, p);
    }
    std::optional<std::vector<std::string>> sectionIndexTitlesForTableView(TableView& t) override {
        return m_shown->sectionIndexTitlesForTableView(t);
    }
    int sectionForSectionIndexTitle(TableView& t, const std::string& title, int i) override {
        return m_shown->sectionForSectionIndexTitle(t, title, i);
    }

private:
    std::shared_ptr<VeltoSessionBasedDataSource>& m_shown;
    std::vector<std::string>& m_log;
};

// A concrete screen: its hook shows the full list filtered by the search text.
class NamesScreen : public VeltoSearchableTableViewController {
public:
    // `m_source` is built from references to `m_shown` and `log`. These are declared earlier, so
    // they are already constructed when it takes them.
    explicit NamesScreen(const Construction& c) : VeltoSearchableTableViewController(c), m_source(m_shown, log) {}
    // The base set-up runs first. `m_shown` then starts as the very same object as `all`, so the
    // first load shows all seven names.
    void setupController() override {
        VeltoSearchableTableViewController::setupController();
        all = nameList({"Adams", "Baker", "Barnes", "Carter", "Clark", "Marsh", "Young"});
        m_shown = all;
    }
    // The data source is installed and a reload forced while loading. The log is cleared
    // afterwards, so tests see only entries caused by their own actions.
    void viewDidLoad() override {
        VeltoSearchableTableViewController::viewDidLoad();
        setTitle("Names");
        tableView()->setDataSource(&m_source);
        tableView()->reloadData();
        log.clear();
    }
    // The hook does not reload. Every "reload" in the log comes from the base controller after it
    // returns. The entry records the text as it was at the call: "hook:" after a cancel has
    // emptied the bar.
    void searchValueDidChange() override {
        m_shown = filterList(all);
        log.push_back("hook:" + searchBar()->text());
    }

    std::shared_ptr<NameList> all;
    std::vector<std::string> log;

private:
    // Either `all` itself or a filtered list made from it.
    std::shared_ptr<VeltoSessionBasedDataSource> m_shown;
    LoggingSource m_source;
};

// Each test gets a fresh screen and window, so the log and the search text start empty every time.
class SearchableTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_screen = VeltoViewController::init<NamesScreen>();
        m_window.setObjectName(QStringLiteral("window"));
        // A second line edit sits beside the screen so a test can move focus out of the search
        // field and end editing that way.
        auto* layout = new QVBoxLayout(&m_window);
        m_other = new QLineEdit(&m_window);
        m_other->setObjectName(QStringLiteral("otherField"));
        layout->addWidget(m_other);
        layout->addWidget(m_screen->view());
        m_window.resize(320, 480);
        m_window.show();
        m_window.activateWindow();
        // Focus-driven behaviour (first responder, end of editing) depends on the window being
        // active, so the fixture stops here if it never becomes so.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    SearchBar& bar() { return *m_screen->searchBar(); }
    void tapInto() { QTest::mouseClick(bar().searchField(), Qt::LeftButton); }
    void type(const char* text) { QTest::keyClicks(bar().searchField(), QString::fromUtf8(text)); }
    // Counts what the table widget holds since its last reload, not what `m_shown` holds now. That
    // is why a hook without a reload would not change this number.
    int rowsShown() {
        int rows = 0;
        TableViewWidget& table = *m_screen->tableView();
        for (int s = 0; s < table.numberOfSections(); ++s) {
            rows += table.numberOfRowsInSection(s);
        }
        return rows;
    }

    QWidget m_window;
    QLineEdit* m_other = nullptr;
    std::shared_ptr<NamesScreen> m_screen;
};

// Typing updates the field only: no hook runs and no reload happens until a search, a cancel or
// the end of editing.
TEST_F(SearchableTableTest, tappingIntoTheBarShowsCancelAndTypingAloneChangesNothing) {
    EXPECT_FALSE(bar().showsCancelButton());
    tapInto();
    EXPECT_TRUE(bar().showsCancelButton());
    EXPECT_TRUE(bar().isFirstResponder());
    type("ar");
    EXPECT_TRUE(m_screen->log.empty());
    EXPECT_EQ(rowsShown(), 7);
}

// Matching "ar": Baker shares section B but has no "ar", so B keeps only Barnes. Adams and Young
// drop out, leaving four rows in sections B, C and M.
TEST_F(SearchableTableTest, searchButtonRunsTheHookTwiceAndReloadsTwiceWithTheSameText) {
    tapInto();
    type("ar");
    QTest::mouseClick(bar().searchButton(), Qt::LeftButton);

    EXPECT_EQ(m_screen->log, (std::vector<std::string>{"hook:ar", "hook:ar", "reload", "reload"}))
        << "the search, then the end of editing it causes, then the search's own reload";
    EXPECT_EQ(rowsShown(), 4) << "Barnes, Carter, Clark, Marsh";
    EXPECT_FALSE(bar().showsCancelButton());
    EXPECT_FALSE(bar().isFirstResponder()) << "the keyboard went";
    EXPECT_EQ(bar().text(), "ar");
}

// A first search followed by a second tap puts the cancel button back. Clearing the log here
// leaves only the cancel's own entries.
TEST_F(SearchableTableTest, cancelEmptiesTheTextHidesCancelAndShowsTheFullList) {
    tapInto();
    type("ar");
    QTest::mouseClick(bar().searchButton(), Qt::LeftButton);
    tapInto();
    m_screen->log.clear();

    QTest::mouseClick(bar().cancelButton(), Qt::LeftButton);

    EXPECT_EQ(bar().text(), "");
    EXPECT_FALSE(bar().showsCancelButton());
    EXPECT_FALSE(bar().isFirstResponder());
    EXPECT_EQ(rowsShown(), 7);
    EXPECT_EQ(m_screen->log, (std::vector<std::string>{"hook:", "reload", "hook:", "reload"}))
        << "the end of editing runs the cancel once more";
}

// Moving focus to the other field ends editing and runs the hook once. A lowercase "y" still
// matches "Young", so the filter ignores case.
TEST_F(SearchableTableTest, editingThatEndsOtherwiseAppliesTheTextOnce) {
    tapInto();
    type("y");
    m_other->setFocus(Qt::MouseFocusReason);

    EXPECT_EQ(m_screen->log, (std::vector<std::string>{"hook:y", "reload"}));
    EXPECT_EQ(rowsShown(), 1) << "Young";
    EXPECT_FALSE(bar().showsCancelButton());
}

// `list()` counts sections. "AR" keeps Barnes (B), Carter and Clark (C) and Marsh (M), which is
// three sections, while the unfiltered list has five.
TEST_F(SearchableTableTest, filterListGivesTheSameListForNoTextAndAnEmptyListOfItsClassForNoMatch) {
    const std::shared_ptr<VeltoSessionBasedDataSource> all = m_screen->all;
    EXPECT_EQ(m_screen->filterList(all), all) << "the very object, not a copy";

    bar().setText(std::string("zzz"));
    const auto none = m_screen->filterList(all);
    ASSERT_NE(none, nullptr);
    EXPECT_NE(none, all);
    EXPECT_NE(dynamic_cast<NameList*>(none.get()), nullptr) << "a list of the same class";
    EXPECT_TRUE(none->list().empty());

    bar().setText(std::string("AR"));
    const auto some = m_screen->filterList(all);
    EXPECT_EQ(some->list().size(), 3u) << "sections B, C, M";
    EXPECT_EQ(all->list().size(), 5u) << "the given list is unchanged: A, B, C, M, Y";
}

// `view()` loads the screen first so that `searchBar()` exists before the delegate call is made on
// it.
TEST(SearchableTableBase, searchWithoutAHookRaisesMissingMethodImplementation) {
    auto screen = VeltoViewController::init<VeltoSearchableTableViewController>();
    screen->view();
    try {
        screen->searchBarSearchButtonClicked(*screen->searchBar());
        ADD_FAILURE() << "no exception";
    } catch (const VeltoMissingMethodImplementation& e) {
        EXPECT_STREQ(e.name(), "Missing method implementation");
        EXPECT_STREQ(e.reason(),
                     "searchValueDidChange must be implemented in the VeltoSearchableTableViewController subclass");
    }
}

} // namespace
