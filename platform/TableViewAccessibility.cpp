/*
 * Exposes TableViewWidget to Qt accessibility. The factory answers for a TableViewWidget with a
 * TableInterface, a list whose children are RowInterface objects. Each row is identified only by
 * its position in the flattened row order, and rowsOf recomputes that order on every query, so
 * rows always reflect the table's current data. Row interfaces are created lazily, registered with
 * QAccessible, and kept until the list interface is destroyed. rowChanged and rowFocused look up
 * the matching row interface and post update events. install registers the factory exactly once.
 */
#include "TableViewAccessibility.h"

#include "TableViewWidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

// The rows in order, section by section.
std::vector<IndexPath> rowsOf(const TableViewWidget* table) {
    // Flattens the sections into one sequence. For example, sections of 2 and 3 rows give index 3
    // = {1,1}. Each call walks every row.
    std::vector<IndexPath> rows;
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            rows.push_back({section, row});
        }
    }
    return rows;
}

// One row, by its place in the list; it reads the table afresh every time, so a reload changes what it says.
// A row the data source gave a check state is a check box (ticked or not: the bridge has no "checkable" state
// for other roles) whose action is Toggle; any other row is a list item whose action is Press. Either action is
// what a tap on the row does.
class RowInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // m_index is a flattened position, not an IndexPath, so after a reload the same interface can
    // describe a different row, or become invalid if the table shrank.
    RowInterface(TableViewWidget* table, int index) : m_table(table), m_index(index) {}

    bool isValid() const override { return path().has_value(); }
    // Rows are not QObjects, so there is no object to return; everything else is answered from the
    // table.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_table.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override {
        const auto cell = this->cell();
        // Any check state, ticked or not, makes the row a check box; only rows without one are
        // list items.
        return cell && cell->accessibilityChecked() ? QAccessible::CheckBox : QAccessible::ListItem;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        // The only extra interface offered is the action interface, which this class implements
        // itself.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override {
        if (!isValid()) {
            return {};
        }
        // Exactly one action is offered, chosen from the role; an invalid row offers none.
        return {role() == QAccessible::CheckBox ? toggleAction() : pressAction()};
    }
    void doAction(const QString& action) override {
        const auto at = path();
        // Acts only on the action name this row currently offers; activateRowAtIndexPath then
        // scrolls the row into view and taps it, just as a click would.
        if (at && actionNames().contains(action)) {
            m_table->activateRowAtIndexPath(*at);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    QString text(QAccessible::Text kind) const override {
        const auto cell = this->cell();
        if (!cell) {
            return {};
        }
        if (kind == QAccessible::Name) {
            // Joins text and detail with a comma. For example, "Alice" and "Admin" give "Alice,
            // Admin"; a missing text with a detail gives ", Admin".
            QString name = QString::fromStdString(cell->text().value_or(""));
            if (cell->detailText() && !cell->detailText()->empty()) {
                name += QStringLiteral(", ") + QString::fromStdString(*cell->detailText());
            }
            return name;
        }
        // A value is reported only for check rows; other rows have none.
        if (kind == QAccessible::Value && cell->accessibilityChecked()) {
            return *cell->accessibilityChecked() ? QStringLiteral("selected") : QStringLiteral("not selected");
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        const auto at = path();
        if (!at) {
            return {};
        }
        const QRect local = m_table->rectForRowAtIndexPath(*at);
        // rectForRowAtIndexPath is relative to the viewport, so only the top-left corner is mapped
        // to screen coordinates and the size is kept.
        return QRect(m_table->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const auto cell = this->cell();
        const auto at = path();
        // A deleted table or an index past the current row count reports the row as invalid rather
        // than stale.
        if (!cell || !at) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = cell->isSelected();
        state.focusable = true;
        // Focused only while the table itself has focus and its keyboard row is this row.
        state.focused = m_table->hasFocus() && m_table->keyboardRow() == at;
        if (cell->accessibilityChecked()) {
            state.checkable = true;
            state.checked = *cell->accessibilityChecked();
        }
        // A row scrolled out of view, or in a table that is not on screen, is not showing.
        const QRect visible = m_table->viewport()->rect();
        // The row rect is already shifted by the scroll offset, so comparing it with the viewport
        // rect tells whether any part of the row is scrolled into view.
        state.offscreen = !visible.intersects(m_table->rectForRowAtIndexPath(*at));
        state.invisible = !m_table->isVisible();
        return state;
    }

private:
    std::optional<IndexPath> path() const {
        // The QPointer turns null once the table is deleted, so every query on the row then fails
        // softly.
        if (!m_table) {
            return std::nullopt;
        }
        const auto rows = rowsOf(m_table.data());
        if (m_index < 0 || m_index >= static_cast<int>(rows.size())) {
            return std::nullopt;
        }
        return rows[static_cast<std::size_t>(m_index)];
    }
    std::shared_ptr<TableViewCell> cell() const {
        const auto at = path();
        return at ? m_table->cellForRowAtIndexPath(*at) : nullptr;
    }

    QPointer<TableViewWidget> m_table;
    int m_index;
};

// The table: a list of its rows.
class TableInterface : public QAccessibleWidget {
public:
    explicit TableInterface(TableViewWidget* table) : QAccessibleWidget(table, QAccessible::List) {}
    ~TableInterface() override {
        // Unregisters every row interface this list created; QAccessible owns them once
        // registered.
        for (const auto& [index, id] : m_rows) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    // Counts rows live, so the count follows every reload.
    int childCount() const override { return static_cast<int>(rowsOf(table()).size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        auto found = m_rows.find(index);
        // m_rows is mutable so that this const lookup can create and remember the interface the
        // first time an index is asked for.
        if (found == m_rows.end()) {
            // Registered once and kept: assistive technology refers to a child by its id.
            auto* row = new RowInterface(table(), index);
            found = m_rows.emplace(index, QAccessible::registerAccessibleInterface(row)).first;
        }
        return QAccessible::accessibleInterface(found->second);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (const auto& [index, id] : m_rows) {
            if (QAccessible::accessibleInterface(id) == child) {
                // Ids stay registered after the table shrinks, so a kept interface whose index is
                // now past the end is reported as not a child.
                return index < childCount() ? index : -1;
            }
        }
        return -1;
    }
    // x and y are screen coordinates, matched against each row's global rect; the scan registers
    // an interface for every row it visits.
    QAccessibleInterface* childAt(int x, int y) const override {
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* row = child(i);
            if (row != nullptr && row->rect().contains(x, y)) {
                return row;
            }
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const auto rows = rowsOf(table());
        const auto at = table()->keyboardRow();
        // Finds the keyboard row's position in the flattened order; with no keyboard row the loop
        // never runs.
        for (std::size_t i = 0; at && i < rows.size(); ++i) {
            if (rows[i] == *at) {
                return child(static_cast<int>(i));
            }
        }
        return nullptr;
    }

private:
    TableViewWidget* table() const { return static_cast<TableViewWidget*>(widget()); }
    mutable std::map<int, QAccessible::Id> m_rows;
};

} // namespace

QAccessibleInterface* TableViewAccessibility::factory(const QString& className, QObject* object) {
    // Matches on the class name Qt passes and also requires a widget, because TableInterface is a
    // QAccessibleWidget.
    if (className == QLatin1String("TableViewWidget") && object != nullptr && object->isWidgetType()) {
        return new TableInterface(static_cast<TableViewWidget*>(object));
    }
    return nullptr;
}

namespace {
// The interface of the row at `indexPath`, when assistive technology is listening and the row is known.
QAccessibleInterface* rowInterface(TableViewWidget* table, IndexPath indexPath) {
    // Returns nothing while no assistive technology is active, so no interfaces are created or
    // registered needlessly.
    if (table == nullptr || !QAccessible::isActive()) {
        return nullptr;
    }
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(table);
    const auto rows = rowsOf(table);
    const auto found = std::find(rows.begin(), rows.end(), indexPath);
    if (list == nullptr || found == rows.end()) {
        return nullptr;
    }
    // Goes through the list's child(), so the row receives the same registered id every time.
    return list->child(static_cast<int>(found - rows.begin()));
}
} // namespace

void TableViewAccessibility::rowChanged(TableViewWidget* table, IndexPath indexPath) {
    QAccessibleInterface* row = rowInterface(table, indexPath);
    if (row == nullptr) {
        return;
    }
    // A check box tells its new check; a plain row its selection (the bridge sends each as a state change).
    if (row->role() == QAccessible::CheckBox) {
        QAccessible::State changed;
        // In a state change event the set flags mark which states changed, not their new values;
        // the row's own state() reports the current check.
        changed.checked = true;
        QAccessibleStateChangeEvent event(row, changed);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(row, QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

void TableViewAccessibility::rowFocused(TableViewWidget* table, IndexPath indexPath) {
    if (QAccessibleInterface* row = rowInterface(table, indexPath)) {
        QAccessibleEvent event(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void TableViewAccessibility::install() {
    // A function-local static runs its initializer only once, so every table constructor can call
    // install without registering the factory twice.
    static const bool installed = [] {
        QAccessible::installFactory(&TableViewAccessibility::factory);
        return true;
    }();
    (void)installed;
}
