#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// What assistive technology (a screen reader, through Qt's accessibility interfaces) learns of a TableViewWidget:
// a list whose items are its rows, each named by its text (and detail text), with the check state the data
// source gave the cell ("selected" or "not selected"), and the table's selected row. TableViewWidget installs
// the factory when the first table is made.
class TableViewAccessibility {
public:
    // The factory for QAccessible::installFactory: an interface for a TableViewWidget, else null.
    static QAccessibleInterface* factory(const QString& className, QObject* object);
    static void install();
};
