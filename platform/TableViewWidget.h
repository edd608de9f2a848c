#pragma once

#ifndef Q_MOC_RUN // moc cannot parse the C++20 library headers of the Qt-free model
#include "IndexPath.h"
#include "ReusableCellPool.h"
#include "TableView.h"
#include "TableViewCell.h"
#endif

#include <QAbstractScrollArea>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TableViewDelegate;

// A plain-style table on screen: rows grouped in sections under header titles (the current section's header
// stays at the top while scrolling), subtitle cells (text in its colour, detail text below, image on the
// left), an index strip on the right when the data source gives index titles (a tap or drag on a title jumps
// to its section), and one selected row. Rows are at least 44 points tall.
//
// reloadData asks the data source for every row and keeps the cells; the cells of the previous load go back
// to the reuse pool that dequeueReusableCellWithIdentifier draws from. Cells are repainted whenever the table
// repaints, so a data source or delegate may change a cell it was handed (e.g. its image) and the change
// shows after the tap that caused it. Use it in a .ui file as a custom widget (header "TableViewWidget.h").
class TableViewWidget : public QAbstractScrollArea, public TableView {
    Q_OBJECT
public:
    explicit TableViewWidget(QWidget* parent = nullptr);
    ~TableViewWidget() override;

    // Non-owning: whoever shows the table holds both. Setting a data source does not reload.
    TableViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(TableViewDataSource* dataSource) { m_dataSource = dataSource; }
    TableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(TableViewDelegate* delegate) { m_delegate = delegate; }

    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier) override;

    // Asks the data source again for everything; clears the selection.
    void reloadData();
    int numberOfSections() const { return static_cast<int>(m_sections.size()); }
    int numberOfRowsInSection(int section) const;
    // The cell of that row as of the last reload, or null.
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(IndexPath indexPath) const;
    std::optional<std::string> headerTitleForSection(int section) const;
    // The index strip's titles as of the last reload (empty: no strip).
    const std::vector<std::string>& sectionIndexTitles() const { return m_indexTitles; }

    std::optional<IndexPath> indexPathForSelectedRow() const { return m_selected; }
    // Selects without telling the delegate (as the platform does); an invalid path is ignored.
    void selectRowAtIndexPath(IndexPath indexPath);
    void deselectRowAtIndexPath(IndexPath indexPath);

    // The row keys act on (Up and Down move it, Space and Enter tap it), outlined while the table has the focus.
    // Absent until the first key; kept across reloads when the row still exists.
    std::optional<IndexPath> keyboardRow() const { return m_keyboardRow; }

    // What a tap on the row does, for assistive technology acting on a row it names (a screen reader's toggle or
    // press): the row is scrolled into view, then selected and the delegate told, as a tap does.
    void activateRowAtIndexPath(IndexPath indexPath);

    // Scrolls the least that shows the rectangle (content coordinates, points). Not animated here.
    void scrollRectToVisible(const QRect& rect, bool animated);
    void scrollToSection(int section);

    // Geometry for tests and taps: a row's rectangle in viewport coordinates (null rect when unknown), the
    // index strip's rectangle of one title (viewport coordinates), and the content offset.
    QRect rectForRowAtIndexPath(IndexPath indexPath) const;
    QRect rectForHeaderInSection(int section) const;
    QRect rectForSectionIndexTitle(int titleIndex) const;
    int contentOffsetY() const;

    static constexpr int minimumRowHeight = 44;
    static constexpr int headerHeight = 24;
    static constexpr int indexStripWidth = 22;

signals:
    // After the delegate was told of a tap.
    void rowTapped(int section, int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Section {
        std::optional<std::string> title;
        int top = 0; // content y of the header (or of the first row when there is no header)
        std::vector<std::shared_ptr<TableViewCell>> cells;
        std::vector<int> rowTops;
        std::vector<int> rowHeights;
    };
    void layoutRows();
    int rowHeightFor(const TableViewCell& cell, IndexPath indexPath);
    std::optional<IndexPath> indexPathAt(QPoint viewportPoint) const;
    int indexTitleAt(QPoint viewportPoint) const;
    void jumpToIndexTitle(int titleIndex);
    // What a tap on the row does: selects it, tells the delegate, signals rowTapped.
    void tapRow(IndexPath indexPath);
    // Moves the keyboard row by `step` rows across sections (clamped to the first and last row) and shows it.
    void moveKeyboardRow(int step);
    std::vector<IndexPath> allRows() const;
    bool hasHeader(const Section& section) const;
    int contentWidth() const;
    void paintCell(QPainter& painter, const TableViewCell& cell, const QRect& rect, bool selected) const;
    void paintHeader(QPainter& painter, const std::string& title, const QRect& rect) const;
    void paintIndexStrip(QPainter& painter) const;

    TableViewDataSource* m_dataSource = nullptr;
    TableViewDelegate* m_delegate = nullptr;
    std::vector<Section> m_sections;
    std::vector<std::string> m_indexTitles;
    std::optional<IndexPath> m_selected;
    ReusableCellPool m_reusePool;
    int m_contentHeight = 0;
    std::optional<IndexPath> m_pressedRow;
    std::optional<IndexPath> m_keyboardRow;
    bool m_pressInIndex = false;
    bool m_dragging = false;
    QPoint m_pressPoint;
    int m_pressOffset = 0;
};
