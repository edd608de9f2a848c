/*
 * Draws and drives a sectioned list of cells inside a scroll area with hidden scroll bars.
 * reloadData pulls every cell from the data source up front, and layoutRows turns them into
 * per-section row tops and heights in content coordinates, sizing the vertical scroll bar's range
 * to match. That scroll bar's value is the only scroll offset: painting, hit testing and every
 * rect method subtract it to work in viewport coordinates. Mouse presses either tap a row or
 * drag-scroll, presses in the right-hand index strip jump to sections, and arrow, page and
 * activation keys move and tap a keyboard row. Taps notify the delegate, emit rowTapped and update
 * TableViewAccessibility.
 */
#include "TableViewWidget.h"

#include "Font.h"
#include "Image.h"
#include "QtColor.h"
#include "TableViewAccessibility.h"
#include "TableViewDelegate.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int kInset = 15;        // left edge of a cell's content
constexpr int kVerticalPad = 10;  // above and below a cell's texts
// Measured only vertically, in points from the press.
constexpr int kDragThreshold = 8; // a press that moves further scrolls instead of tapping
const QColor kSeparator(224, 224, 224);
const QColor kSelected(217, 217, 217);
const QColor kHeaderBackground(240, 240, 242);
const QColor kHeaderText(60, 60, 60);
const QColor kIndexText(0, 70, 160); // 7:1 and more on white
const QColor kDetailText(85, 85, 85);
const QColor kKeyboardRow(0, 70, 160);

QFont textFont() {
    return Font::systemFontOfSize(17);
}
QFont detailFont() {
    return Font::systemFontOfSize(13);
}
QFont headerFont() {
    return Font::boldSystemFontOfSize(15);
}
QFont indexFont() {
    return Font::boldSystemFontOfSize(11);
}
} // namespace

TableViewWidget::TableViewWidget(QWidget* parent) : QAbstractScrollArea(parent) {
    // Registered before any table exists, so assistive technology can query the first table.
    TableViewAccessibility::install();
    setObjectName(QStringLiteral("tableView"));
    setFrameShape(QFrame::NoFrame);
    // Scrolling is by dragging the rows (a touch arrives as the mouse events Qt makes of it) or by the wheel;
    // a thin indicator shows the position.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, Qt::white);
    viewport()->setPalette(palette);
    // The hidden scroll bar still stores the offset; every change of its value, whether from
    // dragging, the wheel or scrolling calls, repaints the rows.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
}

TableViewWidget::~TableViewWidget() = default;

std::shared_ptr<TableViewCell> TableViewWidget::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return m_reusePool.dequeue(identifier);
}

void TableViewWidget::reloadData() {
    for (const auto& section : m_sections) {
        // Old cells go to the pool before the data source is asked again, so its dequeue calls
        // during this reload can reuse them.
        m_reusePool.recycle(section.cells);
    }
    m_sections.clear();
    m_indexTitles.clear();
    m_selected.reset();
    m_pressedRow.reset();
    if (m_dataSource != nullptr) {
        // Negative counts from the data source are treated as zero.
        const int sections = std::max(0, m_dataSource->numberOfSectionsInTableView(*this));
        m_sections.resize(static_cast<std::size_t>(sections));
        for (int s = 0; s < sections; ++s) {
            Section& section = m_sections[static_cast<std::size_t>(s)];
            section.title = m_dataSource->titleForHeaderInSection(*this, s);
            const int rows = std::max(0, m_dataSource->numberOfRowsInSection(*this, s));
            for (int r = 0; r < rows; ++r) {
                auto cell = m_dataSource->cellForRowAtIndexPath(*this, {s, r});
                if (cell) {
                    // The selection was just cleared, so every fresh or reused cell starts out
                    // unselected. Null cells are still stored, as placeholders that get the
                    // minimum height and are never painted.
                    cell->setSelected(false);
                }
                section.cells.push_back(std::move(cell));
            }
        }
        if (auto titles = m_dataSource->sectionIndexTitlesForTableView(*this)) {
            m_indexTitles = *titles;
        }
    }
    layoutRows();
    // A keyboard row that no longer exists falls back to the last row. For example, {2,5} after a
    // reload to two sections becomes the last row of section 1; an empty table clears it.
    if (m_keyboardRow && !cellForRowAtIndexPath(*m_keyboardRow)) {
        const std::vector<IndexPath> rows = allRows();
        m_keyboardRow = rows.empty() ? std::nullopt : std::optional<IndexPath>(rows.back());
    }
    viewport()->update();
}

int TableViewWidget::numberOfRowsInSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return 0;
    }
    return static_cast<int>(m_sections[static_cast<std::size_t>(section)].cells.size());
}

std::shared_ptr<TableViewCell> TableViewWidget::cellForRowAtIndexPath(IndexPath indexPath) const {
    // A bad section yields zero rows here, so this one check covers section and row.
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) {
        return nullptr;
    }
    return m_sections[static_cast<std::size_t>(indexPath.section)].cells[static_cast<std::size_t>(indexPath.row)];
}

std::optional<std::string> TableViewWidget::headerTitleForSection(int section) const {
    if (section < 0 || section >= numberOfSections()) {
        return std::nullopt;
    }
    return m_sections[static_cast<std::size_t>(section)].title;
}

void TableViewWidget::selectRowAtIndexPath(IndexPath indexPath) {
    auto cell = cellForRowAtIndexPath(indexPath);
    if (!cell) {
        return;
    }
    // Only one row is selected at a time; an unknown path returns early above and leaves the old
    // selection as it was.
    if (m_selected) {
        if (auto previous = cellForRowAtIndexPath(*m_selected)) {
            previous->setSelected(false);
        }
    }
    cell->setSelected(true);
    m_selected = indexPath;
    viewport()->update();
}

void TableViewWidget::deselectRowAtIndexPath(IndexPath indexPath) {
    // Ignores any path that is not the current selection.
    if (m_selected != indexPath) {
        return;
    }
    if (auto cell = cellForRowAtIndexPath(indexPath)) {
        cell->setSelected(false);
    }
    m_selected.reset();
    viewport()->update();
}

bool TableViewWidget::hasHeader(const Section& section) const {
    // An empty title counts as no header: no space is reserved and nothing is painted.
    return section.title && !section.title->empty();
}

int TableViewWidget::contentWidth() const {
    return viewport()->width() - (m_indexTitles.empty() ? 0 : indexStripWidth);
}

int TableViewWidget::rowHeightFor(const TableViewCell& cell, IndexPath indexPath) {
    if (m_delegate != nullptr) {
        const double estimate = m_delegate->estimatedHeightForRowAtIndexPath(*this, indexPath);
        // A positive explicit estimate is truncated and floored at minimumRowHeight; for example,
        // 30.7 becomes 30, then the minimum if that is larger.
        if (estimate != TableViewAutomaticDimension && estimate > 0.0) {
            return std::max(minimumRowHeight, static_cast<int>(estimate));
        }
    }
    // Otherwise the height is 10 above, the text line, 2 plus the detail line if present, and 10
    // below. With text 21 and detail 16 high that gives 59.
    int height = kVerticalPad * 2 + QFontMetrics(textFont()).height();
    if (cell.detailText() && !cell.detailText()->empty()) {
        height += 2 + QFontMetrics(detailFont()).height();
    }
    return std::max(minimumRowHeight, height);
}

void TableViewWidget::layoutRows() {
    int y = 0;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        Section& section = m_sections[s];
        // section.top is where the header starts; the first row begins headerHeight lower when
        // there is a header.
        section.top = y;
        if (hasHeader(section)) {
            y += headerHeight;
        }
        section.rowTops.clear();
        section.rowHeights.clear();
        for (std::size_t r = 0; r < section.cells.size(); ++r) {
            const int h = section.cells[r] ? rowHeightFor(*section.cells[r], {static_cast<int>(s), static_cast<int>(r)})
                                           : minimumRowHeight;
            section.rowTops.push_back(y);
            section.rowHeights.push_back(h);
            y += h;
        }
    }
    m_contentHeight = y;
    QScrollBar* bar = verticalScrollBar();
    // The range is the content that does not fit. For example, 1000 of content in a 600 viewport
    // scrolls 0..400; content shorter than the viewport does not scroll.
    bar->setRange(0, std::max(0, m_contentHeight - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(minimumRowHeight);
}

int TableViewWidget::contentOffsetY() const {
    return verticalScrollBar()->value();
}

QRect TableViewWidget::rectForRowAtIndexPath(IndexPath indexPath) const {
    if (indexPath.row < 0 || indexPath.row >= numberOfRowsInSection(indexPath.section)) {
        return {};
    }
    const Section& section = m_sections[static_cast<std::size_t>(indexPath.section)];
    const auto r = static_cast<std::size_t>(indexPath.row);
    // Returns viewport coordinates, which may be negative or below the viewport for rows out of
    // view.
    return QRect(0, section.rowTops[r] - contentOffsetY(), contentWidth(), section.rowHeights[r]);
}

QRect TableViewWidget::rectForHeaderInSection(int section) const {
    if (section < 0 || section >= numberOfSections() || !hasHeader(m_sections[static_cast<std::size_t>(section)])) {
        return {};
    }
    return QRect(0, m_sections[static_cast<std::size_t>(section)].top - contentOffsetY(), contentWidth(), headerHeight);
}

QRect TableViewWidget::rectForSectionIndexTitle(int titleIndex) const {
    const int count = static_cast<int>(m_indexTitles.size());
    if (titleIndex < 0 || titleIndex >= count) {
        return {};
    }
    // Evenly spaced, centred vertically, at most 18 points a title.
    const int step = std::max(1, std::min(18, viewport()->height() / count));
    const int top = (viewport()->height() - step * count) / 2;
    return QRect(viewport()->width() - indexStripWidth, top + step * titleIndex, indexStripWidth, step);
}

void TableViewWidget::scrollRectToVisible(const QRect& rect, bool animated) {
    (void)animated;
    int offset = contentOffsetY();
    const int h = viewport()->height();
    // The rect is in content coordinates. The offset moves as little as needed, and a rect taller
    // than the viewport shows its top. The scroll bar clamps the value to its range.
    if (rect.top() < offset) {
        offset = rect.top();
    } else if (rect.bottom() + 1 > offset + h) {
        offset = rect.bottom() + 1 - h;
    }
    verticalScrollBar()->setValue(offset);
}

void TableViewWidget::scrollToSection(int section) {
    if (section < 0 || section >= numberOfSections()) {
        return;
    }
    // Puts the section's header at the top, or as near as the scroll range allows.
    verticalScrollBar()->setValue(m_sections[static_cast<std::size_t>(section)].top);
}

std::optional<IndexPath> TableViewWidget::indexPathAt(QPoint p) const {
    // The index strip and points left of the content are never rows; points on a header match no
    // row either.
    if (p.x() < 0 || p.x() >= contentWidth()) {
        return std::nullopt;
    }
    const int y = p.y() + contentOffsetY();
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        for (std::size_t r = 0; r < section.cells.size(); ++r) {
            if (y >= section.rowTops[r] && y < section.rowTops[r] + section.rowHeights[r]) {
                return IndexPath{static_cast<int>(s), static_cast<int>(r)};
            }
        }
    }
    return std::nullopt;
}

int TableViewWidget::indexTitleAt(QPoint p) const {
    for (int i = 0; i < static_cast<int>(m_indexTitles.size()); ++i) {
        if (rectForSectionIndexTitle(i).contains(p)) {
            return i;
        }
    }
    return -1;
}

void TableViewWidget::jumpToIndexTitle(int titleIndex) {
    if (m_dataSource == nullptr || titleIndex < 0 || titleIndex >= static_cast<int>(m_indexTitles.size())) {
        return;
    }
    const int section = m_dataSource->sectionForSectionIndexTitle(
        *this, m_indexTitles[static_cast<std::size_t>(titleIndex)], titleIndex);
    // The data source decides which section a title means.
    scrollToSection(section); // -1 and other unknown sections leave the table where it is
}

void TableViewWidget::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The scroll range and page step depend on the viewport height, so they are recomputed on
    // every resize.
    layoutRows();
}

void TableViewWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    m_pressedRow.reset();
    m_pressInIndex = false;
    // A press anywhere in the strip column scrubs the index and never starts a tap or a drag.
    if (!m_indexTitles.empty() && p.x() >= viewport()->width() - indexStripWidth) {
        m_pressInIndex = true;
        jumpToIndexTitle(indexTitleAt(p));
        return;
    }
    m_pressedRow = indexPathAt(p);
    m_pressPoint = p;
    m_pressOffset = contentOffsetY();
    m_dragging = false;
}

void TableViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (m_pressInIndex) {
        // While scrubbing, x is pinned to the strip's centre, so only vertical movement picks the
        // title even if the pointer drifts sideways.
        jumpToIndexTitle(indexTitleAt(QPoint(viewport()->width() - indexStripWidth / 2, p.y())));
        return;
    }
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    // Past the threshold the press stops being a tap for good.
    if (!m_dragging && std::abs(p.y() - m_pressPoint.y()) > kDragThreshold) {
        m_dragging = true;
        m_pressedRow.reset();
    }
    if (m_dragging) {
        // Content follows the pointer. For example, pressed at offset 100 and moved down 30, the
        // offset becomes 70.
        verticalScrollBar()->setValue(m_pressOffset - (p.y() - m_pressPoint.y()));
    }
}

void TableViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    const auto pressed = m_pressedRow;
    m_pressedRow.reset();
    m_dragging = false;
    if (m_pressInIndex) {
        m_pressInIndex = false;
        return;
    }
    // A tap needs a row at press and the same row under the release; a drag has already cleared
    // the pressed row.
    if (!pressed || indexPathAt(event->position().toPoint()) != pressed) {
        return;
    }
    tapRow(*pressed);
}

void TableViewWidget::tapRow(IndexPath indexPath) {
    // The row is selected before the delegate is told, so the delegate sees its cell as selected.
    selectRowAtIndexPath(indexPath);
    // The delegate may destroy the table, so nothing touches it afterwards unless it still exists.
    QPointer<TableViewWidget> self(this);
    if (m_delegate != nullptr) {
        m_delegate->didSelectRowAtIndexPath(*this, indexPath);
    }
    if (self) {
        emit rowTapped(indexPath.section, indexPath.row);
        viewport()->update(); // the delegate may have changed the cell it was handed
        TableViewAccessibility::rowChanged(this, indexPath);
    }
}

void TableViewWidget::activateRowAtIndexPath(IndexPath indexPath) {
    if (!cellForRowAtIndexPath(indexPath)) {
        return;
    }
    const QRect rect = rectForRowAtIndexPath(indexPath);
    // The row's rect is converted back to content coordinates, and headerHeight above it is
    // included, so the pinned header cannot cover it.
    scrollRectToVisible(QRect(0, rect.y() + contentOffsetY() - headerHeight, 1, rect.height() + headerHeight), false);
    tapRow(indexPath);
}

std::vector<IndexPath> TableViewWidget::allRows() const {
    std::vector<IndexPath> rows;
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        for (std::size_t r = 0; r < m_sections[s].cells.size(); ++r) {
            rows.push_back({static_cast<int>(s), static_cast<int>(r)});
        }
    }
    return rows;
}

void TableViewWidget::moveKeyboardRow(int step) {
    const std::vector<IndexPath> rows = allRows();
    if (rows.empty()) {
        m_keyboardRow.reset();
        return;
    }
    int at = -1;
    if (m_keyboardRow) {
        const auto found = std::find(rows.begin(), rows.end(), *m_keyboardRow);
        at = found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    }
    // The first key shows the first row; later keys move from the row shown.
    const int next = at < 0 ? 0 : std::clamp(at + step, 0, static_cast<int>(rows.size()) - 1);
    m_keyboardRow = rows[static_cast<std::size_t>(next)];
    const QRect rect = rectForRowAtIndexPath(*m_keyboardRow);
    // Under the pinned header too: the row must be seen whole.
    scrollRectToVisible(QRect(0, rect.y() + contentOffsetY() - headerHeight, 1, rect.height() + headerHeight), false);
    viewport()->update();
    if (hasFocus()) {
        // Focus is announced only while the table holds keyboard focus.
        TableViewAccessibility::rowFocused(this, *m_keyboardRow);
    }
}

void TableViewWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Down:
        moveKeyboardRow(1);
        break;
    case Qt::Key_Up:
        moveKeyboardRow(-1);
        break;
    case Qt::Key_PageDown:
        // The page step is the number of minimum-height rows that fit, less one. For example, a
        // 600 viewport at 44 per row gives 600/44 = 13, so 12; it is never less than 1.
        moveKeyboardRow(std::max(1, viewport()->height() / minimumRowHeight - 1));
        break;
    case Qt::Key_PageUp:
        moveKeyboardRow(-std::max(1, viewport()->height() / minimumRowHeight - 1));
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        // With no keyboard row, the first activation key only shows the first row; a later press
        // taps it.
        if (!m_keyboardRow) {
            moveKeyboardRow(0);
        } else if (cellForRowAtIndexPath(*m_keyboardRow)) {
            tapRow(*m_keyboardRow);
        }
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Unhandled keys go to the base class, which decides whether to accept them.
        return;
    }
    event->accept();
}

void TableViewWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The keyboard-row outline is drawn only while focused, so gaining or losing focus repaints.
    viewport()->update();
}

void TableViewWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TableViewWidget::paintCell(QPainter& painter, const TableViewCell& cell, const QRect& rect, bool selected) const {
    if (selected) {
        painter.fillRect(rect, kSelected);
    }
    int x = rect.left() + kInset;
    if (cell.imageName()) {
        const QPixmap image = Image::imageNamed(*cell.imageName());
        if (!image.isNull()) {
            // The image fits a square of the row height less 12, capped at 32, keeps its aspect
            // ratio and is centred vertically; the text then starts one inset after it.
            const int side = std::min(rect.height() - 12, 32);
            const QSize size = image.size().scaled(side, side, Qt::KeepAspectRatio);
            painter.drawPixmap(QRect(QPoint(x, rect.center().y() - size.height() / 2 + 1), size), image);
            x += side + kInset;
        }
    }
    const int width = rect.right() - x - 8;
    const QFontMetrics textMetrics(textFont());
    const QFontMetrics detailMetrics(detailFont());
    const bool hasDetail = cell.detailText() && !cell.detailText()->empty();
    const int block = textMetrics.height() + (hasDetail ? 2 + detailMetrics.height() : 0);
    // The text and the optional detail form one block centred in the row; each line is cut with an
    // ellipsis to fit the width left after the image and an 8-point right margin.
    int y = rect.top() + (rect.height() - block) / 2;
    painter.setFont(textFont());
    painter.setPen(toQColor(cell.textColor()));
    painter.drawText(QRect(x, y, width, textMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     textMetrics.elidedText(QString::fromStdString(cell.text().value_or("")), Qt::ElideRight, width));
    if (hasDetail) {
        y += textMetrics.height() + 2;
        painter.setFont(detailFont());
        painter.setPen(kDetailText);
        painter.drawText(QRect(x, y, width, detailMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         detailMetrics.elidedText(QString::fromStdString(*cell.detailText()), Qt::ElideRight, width));
    }
    // The separator starts at the content inset and lies on the row's last pixel line.
    painter.fillRect(QRect(rect.left() + kInset, rect.bottom(), rect.width() - kInset, 1), kSeparator);
}

void TableViewWidget::paintHeader(QPainter& painter, const std::string& title, const QRect& rect) const {
    painter.fillRect(rect, kHeaderBackground);
    painter.setFont(headerFont());
    painter.setPen(kHeaderText);
    const QFontMetrics metrics(headerFont());
    const QRect textRect = rect.adjusted(kInset, 0, -8, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(QString::fromStdString(title), Qt::ElideRight, textRect.width()));
}

void TableViewWidget::paintIndexStrip(QPainter& painter) const {
    // Letters no taller than their slot, so that a short table's strip does not run them together.
    QFont font = indexFont();
    // For example, an 18-point slot gives 16, clamped to 11; a 7-point slot gives 5, raised to 8.
    font.setPixelSize(std::clamp(rectForSectionIndexTitle(0).height() - 2, 8, 11));
    painter.setFont(font);
    painter.setPen(kIndexText);
    for (int i = 0; i < static_cast<int>(m_indexTitles.size()); ++i) {
        painter.drawText(rectForSectionIndexTitle(i), Qt::AlignCenter,
                         QString::fromStdString(m_indexTitles[static_cast<std::size_t>(i)]));
    }
}

void TableViewWidget::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(viewport());
    const int offset = contentOffsetY();
    const int h = viewport()->height();
    const int w = contentWidth();
    // Rows and headers are clipped to the content width, so they never paint over the index strip.
    painter.setClipRect(QRect(0, 0, w, h));
    int floating = -1; // the section whose header is pinned at the top
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        const int sectionBottom = section.cells.empty() ? section.top + (hasHeader(section) ? headerHeight : 0)
                                                        : section.rowTops.back() + section.rowHeights.back();
        // The section spanning the top edge of the viewport is the one whose header gets pinned.
        if (section.top <= offset && sectionBottom > offset) {
            floating = static_cast<int>(s);
        }
        // Sections entirely above or below the viewport are skipped.
        if (sectionBottom < offset || section.top > offset + h) {
            continue;
        }
        if (hasHeader(section)) {
            paintHeader(painter, *section.title, QRect(0, section.top - offset, w, headerHeight));
        }
        for (std::size_t r = 0; r < section.cells.size(); ++r) {
            const QRect rect(0, section.rowTops[r] - offset, w, section.rowHeights[r]);
            if (rect.bottom() < 0 || rect.top() > h || !section.cells[r]) {
                continue;
            }
            const IndexPath path{static_cast<int>(s), static_cast<int>(r)};
            paintCell(painter, *section.cells[r], rect, m_selected == path);
            if (hasFocus() && m_keyboardRow == path) {
                // The keyboard's row: a thick dark outline inside the row, seen on white and on the highlight.
                painter.setPen(QPen(kKeyboardRow, 3));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(rect.adjusted(2, 2, -3, -3));
            }
        }
    }
    // The pinned header is drawn after all the rows, so it covers whatever row lies beneath it.
    if (floating >= 0 && hasHeader(m_sections[static_cast<std::size_t>(floating)])) {
        // Pinned at the top until the next section's header pushes it up.
        int y = 0;
        if (static_cast<std::size_t>(floating) + 1 < m_sections.size()) {
            // For example, with headers 28 high, the next header at 30 in the viewport leaves the
            // pinned one at 0; at 10 it moves it to -18.
            y = std::min(0, m_sections[static_cast<std::size_t>(floating) + 1].top - offset - headerHeight);
        }
        paintHeader(painter, *m_sections[static_cast<std::size_t>(floating)].title, QRect(0, y, w, headerHeight));
    }
    // Clipping is dropped so the index strip to the right of the content width can be painted.
    painter.setClipping(false);
    if (m_contentHeight > h && h > 0) {
        // A thin position indicator at the content's right edge.
        const int length = std::max(24, h * h / m_contentHeight);
        const int top = (h - length) * offset / std::max(1, m_contentHeight - h);
        painter.fillRect(QRect(w - 4, top, 3, length), QColor(0, 0, 0, 70));
    }
    if (!m_indexTitles.empty()) {
        paintIndexStrip(painter);
    }
}
