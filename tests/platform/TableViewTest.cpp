// The table view on screen: sections, headers and the index strip from a data source, taps reaching the
// delegate, the check image drawn on a tapped cell, jumping by the index, reuse of cells, scrolling.
#include "Image.h"
#include "NamesDataSource.h"
#include "TableViewDelegate.h"
#include "TableViewWidget.h"
#include "TestPlatform.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The delegate sets this image name on a tapped cell, and greenPixelsIn finds it again in the
// grabbed viewport by its colour.
const char* const kCheck = "green_check_thick.png";

// Marks a tapped row the way the candidate list does: the check image on the cell it was handed.
class CheckingDelegate : public TableViewDelegate {
public:
    // Records the path, then reads whether the table had already marked the row selected before
    // calling here. It then toggles the image: a cell with any image loses it, and a cell without
    // one gets kCheck. A second tap on the same row therefore removes the check, which the tap
    // test relies on.
    void didSelectRowAtIndexPath(TableViewWidget& table, IndexPath path) override {
        taps.push_back(path);
        // cellForRowAtIndexPath can return null (the first test expects nullptr for a row past a
        // section's end), so both uses of the cell are guarded.
        auto cell = table.cellForRowAtIndexPath(path);
        selectedWhenTold = cell && cell->isSelected();
        if (cell) {
            cell->setImageName(cell->imageName() ? std::nullopt : std::optional<std::string>(kCheck));
        }
    }
    // Every path delivered, in order; tests read the count to tell a row tap from a drag or an
    // index click.
    std::vector<IndexPath> taps;
    // Holds only the value seen on the latest call.
    bool selectedWhenTold = false;
};

class TableViewTest : public ::testing::Test {
protected:
    // The table is sized, connected and shown before reloadData, so the rects and grabs the tests
    // read come from a visible 320x436 viewport.
    void SetUp() override {
        m_table.resize(320, 436);
        m_table.setDataSource(&m_source);
        m_table.setDelegate(&m_delegate);
        m_table.show();
        m_table.reloadData();
    }
    // ASSERT_FALSE returns from this helper only, not from the test. A missing row therefore skips
    // the click, and the caller's later expectations fail instead.
    void tapRow(IndexPath path) {
        const QRect rect = m_table.rectForRowAtIndexPath(path);
        ASSERT_FALSE(rect.isNull());
        QTest::mouseClick(m_table.viewport(), Qt::LeftButton, {}, rect.center());
    }
    // How many strongly green pixels the row shows (the check image is green, nothing else in a row is).
    int greenPixelsIn(IndexPath path) {
        // grab paints the viewport at this moment, so the count reflects what is drawn after the
        // last tap, not just the cell's state.
        const QImage image = m_table.viewport()->grab().toImage();
        const QRect rect = m_table.rectForRowAtIndexPath(path);
        int green = 0;
        // A row may reach below the visible viewport, so y is clamped to the grabbed image's rows.
        for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // A pixel counts when green is over 120 and beats both red and blue by more than
                // 60. For example, (40, 200, 50) counts, but (150, 200, 150) does not.
                if (c.green() > 120 && c.green() > c.red() + 60 && c.green() > c.blue() + 60) {
                    ++green;
                }
            }
        }
        return green;
    }

    TestPlatform m_platform;
    // Thirty-four rows is enough for the index strip, which the short list test shows is absent
    // with three rows.
    NamesDataSource m_source{NamesDataSource::thirtyFourNames()};
    CheckingDelegate m_delegate;
    // Members are destroyed in reverse order, so the table goes first, before the delegate and
    // source it points to, and m_platform outlives them all.
    TableViewWidget m_table;
};

TEST_F(TableViewTest, showsSectionsHeadersAndTheIndexStripOfTheDataSource) {
    // The names' initials give 22 of the 26 letters.
    ASSERT_EQ(m_table.numberOfSections(), 22); // no U, V, X or Z
    EXPECT_EQ(m_table.headerTitleForSection(0), "A");
    EXPECT_EQ(m_table.numberOfRowsInSection(0), 2);
    EXPECT_EQ(m_table.numberOfRowsInSection(1), 3);
    EXPECT_EQ(m_table.cellForRowAtIndexPath({1, 2})->text(), "Bell");
    EXPECT_EQ(m_table.cellForRowAtIndexPath({1, 3}), nullptr);
    // The strip lists all 26 letters, sections or not; the index test clicks one without a
    // section.
    ASSERT_EQ(m_table.sectionIndexTitles().size(), 26u);
    EXPECT_EQ(m_table.sectionIndexTitles().front(), "A");

    // Layout: header, then its rows, each at least 44 points tall and clear of the index strip.
    const QRect header = m_table.rectForHeaderInSection(0);
    const QRect first = m_table.rectForRowAtIndexPath({0, 0});
    const QRect second = m_table.rectForRowAtIndexPath({0, 1});
    EXPECT_EQ(header.top(), 0);
    EXPECT_EQ(first.top(), header.bottom() + 1);
    EXPECT_EQ(second.top(), first.bottom() + 1);
    EXPECT_GE(first.height(), 44);
    // The strip's extent is the union of its first and last title rects.
    const QRect strip = m_table.rectForSectionIndexTitle(0).united(m_table.rectForSectionIndexTitle(25));
    EXPECT_EQ(strip.right(), m_table.viewport()->width() - 1);
    // Rows end at or before the strip's left edge, so the index never overlaps row content.
    EXPECT_LE(first.right(), strip.left());
    EXPECT_TRUE(m_table.viewport()->rect().contains(strip));
}

TEST_F(TableViewTest, tapSelectsTheRowThenTellsTheDelegateWhoseCellChangeIsDrawn) {
    // Section 2 is C; this is its first row.
    const IndexPath carter{2, 0};
    // Baseline: before any tap the row shows no check.
    EXPECT_EQ(greenPixelsIn(carter), 0);
    tapRow(carter);
    ASSERT_EQ(m_delegate.taps.size(), 1u);
    EXPECT_EQ(m_delegate.taps[0], carter);
    // The table had marked the row selected before the delegate was told.
    EXPECT_TRUE(m_delegate.selectedWhenTold);
    EXPECT_EQ(m_table.indexPathForSelectedRow(), carter);
    // More than 40 green pixels means the drawn check itself, not a stray pixel.
    EXPECT_GT(greenPixelsIn(carter), 40) << "the check image shows on the tapped cell";

    const IndexPath adams{0, 1};
    tapRow(adams);
    EXPECT_EQ(m_table.indexPathForSelectedRow(), adams);
    // Selection is single: selecting Adams deselects Carter. The image stays on Carter because
    // only the delegate changes it.
    EXPECT_FALSE(m_table.cellForRowAtIndexPath(carter)->isSelected());
    EXPECT_TRUE(m_table.cellForRowAtIndexPath(adams)->isSelected());
    EXPECT_GT(greenPixelsIn(carter), 40) << "the check stays on the cell that has it";

    // The delegate sees an image on Carter's cell and clears it, making this the third tap
    // recorded.
    tapRow(carter); // the delegate takes the check away again
    EXPECT_EQ(greenPixelsIn(carter), 0);
    EXPECT_EQ(m_delegate.taps.size(), 3u);
}

TEST_F(TableViewTest, tappingAnIndexTitleJumpsToItsSectionAndOneWithoutASectionStays) {
    // "M" is the 13th title of the strip and the 13th section.
    QTest::mouseClick(m_table.viewport(), Qt::LeftButton, {}, m_table.rectForSectionIndexTitle(12).center());
    // Header top at 0 means the content offset now equals section M's header position.
    ASSERT_EQ(m_table.headerTitleForSection(12), "M");
    EXPECT_EQ(m_table.rectForHeaderInSection(12).top(), 0) << "section M's header is at the top";
    // A click on the index strip never reaches didSelectRowAtIndexPath.
    EXPECT_TRUE(m_delegate.taps.empty()) << "the index is no row";

    // Title 23 is X, which has no section, so the offset taken here must be unchanged after the
    // click.
    const int offset = m_table.contentOffsetY();
    QTest::mouseClick(m_table.viewport(), Qt::LeftButton, {}, m_table.rectForSectionIndexTitle(23).center()); // X
    EXPECT_EQ(m_table.contentOffsetY(), offset);
}

TEST_F(TableViewTest, scrollRectToVisibleBringsTheTopBack) {
    // Section 20 is far enough down that scrolling to it leaves a positive offset.
    m_table.scrollToSection(20);
    EXPECT_GT(m_table.contentOffsetY(), 0);
    // A 1x1 rect at the content's top, with false as the second argument, must bring the offset
    // back to 0 at once.
    m_table.scrollRectToVisible(QRect(0, 0, 1, 1), false);
    EXPECT_EQ(m_table.contentOffsetY(), 0);
    EXPECT_EQ(m_table.rectForHeaderInSection(0).top(), 0);
}

TEST_F(TableViewTest, dragScrollsInsteadOfTapping) {
    QWidget* viewport = m_table.viewport();
    const QPoint start(100, 300);
    // sendEvent delivers synchronously, so each press, move and release is handled before the next
    // line runs.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The pointer moves up 150 points in two steps, and the content follows it: the offset ends at
    // exactly the distance dragged.
    send(QEvent::MouseMove, start - QPoint(0, 60), Qt::LeftButton);
    send(QEvent::MouseMove, start - QPoint(0, 150), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, start - QPoint(0, 150), Qt::NoButton);
    EXPECT_EQ(m_table.contentOffsetY(), 150);
    // A press that turns into a drag is neither a tap nor a selection.
    EXPECT_TRUE(m_delegate.taps.empty());
    EXPECT_FALSE(m_table.indexPathForSelectedRow());

    // The wheel scrolls too, though no scroll bar is shown.
    QWheelEvent wheel(QPointF(100, 100), viewport->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A delta of -120 is one wheel notch downward, which must push the offset past the drag's 150.
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(m_table.contentOffsetY(), 150);
}

TEST_F(TableViewTest, reloadReusesTheCellsAndClearsTheSelection) {
    // The address of every cell before the reload, for comparison with the set after it.
    std::set<TableViewCell*> before;
    for (int s = 0; s < m_table.numberOfSections(); ++s) {
        for (int r = 0; r < m_table.numberOfRowsInSection(s); ++r) {
            before.insert(m_table.cellForRowAtIndexPath({s, r}).get());
        }
    }
    tapRow({0, 0});
    ASSERT_TRUE(m_table.cellForRowAtIndexPath({0, 0})->imageName());
    // created counts cells the data source made; if it is unchanged after reloadData, every cell
    // was dequeued from the pool.
    const int created = m_source.created;
    m_table.reloadData();
    EXPECT_EQ(m_source.created, created) << "every cell came from the reuse pool";
    std::set<TableViewCell*> after;
    for (int s = 0; s < m_table.numberOfSections(); ++s) {
        for (int r = 0; r < m_table.numberOfRowsInSection(s); ++r) {
            after.insert(m_table.cellForRowAtIndexPath({s, r}).get());
        }
    }
    // The very same cell objects serve all rows after the reload.
    EXPECT_EQ(before, after);
    EXPECT_FALSE(m_table.indexPathForSelectedRow());
    // The check set by the tap above must be gone, and no cell may remain selected.
    for (TableViewCell* cell : after) {
        EXPECT_FALSE(cell->isSelected());
        EXPECT_FALSE(cell->imageName()) << "a reused cell comes back blank";
    }
}

TEST(TableViewShortListTest, fewerThanThirtyRowsHaveNoIndexAndFullWidthRows) {
    // Constructed first, so it is destroyed after the table and source.
    TestPlatform platform;
    // The names are given out of order, yet row 0 shows Adams.
    NamesDataSource source({"Baker", "Adams", "Clark"});
    TableViewWidget table;
    table.resize(320, 436);
    table.setDataSource(&source);
    table.reloadData();
    EXPECT_TRUE(table.sectionIndexTitles().empty());
    // Without an index strip, rows take the whole viewport width.
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).width(), table.viewport()->width());
    EXPECT_EQ(table.cellForRowAtIndexPath({0, 0})->text(), "Adams");
    // With a null data source, reloadData leaves zero sections.
    table.setDataSource(nullptr);
    table.reloadData();
    EXPECT_EQ(table.numberOfSections(), 0);
}

} // namespace
