#pragma once

#include "IndexPath.h"

class QAccessibleInterface;
class TableViewWidget;
class QObject;
class QString;

// What assistive technology (a screen reader, through Qt's accessibility interfaces) learns of a TableViewWidget:
// a list (named by the table's accessibleName) whose items are its rows, each named by its text (and detail text),
// a check box with the check state the data source gave the cell ("selected" or "not selected") or a plain list
// item, with the action a tap has, and the table's selected row; rows out of view are not showing.
// TableViewWidget installs the factory when the first table is made, and tells of the changes below.
class TableViewAccessibility {
public:
    // The factory for QAccessible::installFactory: an interface for a TableViewWidget, else null.
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    static void install();
    // After a tap on the row (or its action): its check and selection may have changed.
    static void rowChanged(TableViewWidget* table, IndexPath indexPath);
    // The keyboard's row moved there while the table has the focus.
    static void rowFocused(TableViewWidget* table, IndexPath indexPath);
};
