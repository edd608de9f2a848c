#pragma once

#include "IndexPath.h"
#include "PlatformTypes.h"

class TableViewWidget;

// Told of taps on a table's rows. Defaults do nothing.
class TableViewDelegate {
public:
    virtual ~TableViewDelegate() = default;
    // tableView:didSelectRowAtIndexPath: after the row became the selected row (its cell isSelected).
    virtual void didSelectRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) {
        (void)tableView;
        (void)indexPath;
    }
    // tableView:estimatedHeightForRowAtIndexPath: TableViewAutomaticDimension lets the table size the row from
    // its content (never below 44 points); any other value is the row's height in points.
    virtual double estimatedHeightForRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) {
        (void)tableView;
        (void)indexPath;
        return TableViewAutomaticDimension;
    }
};
