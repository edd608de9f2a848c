/*
 * Feeds the directory table with DirectoryRow rows, each shown by its name and filed under a
 * section key taken from the name's first character. The key is upper-cased only when it is one
 * byte, so "ana" and "Ana" both go under "A".
 */
#include "DirectoryList.h"

#include "DirectoryRow.h"

#include <cctype>

void DirectoryList::setupObject() {
    VeltoSessionBasedDataSource::setupObject();
    setCellIdentifier("DirectoryCell");
}

std::string DirectoryList::keyForListRow(const ListRowPtr& row) const {
    std::string key = firstCharacterOfText(row->stringForComparingAndFiltering().value_or(""));
    if (key.size() == 1) {
        key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    }
    return key;
}

VeltoSessionBasedDataSource::ListRowPtr DirectoryList::newListRow() {
    return create<DirectoryRow>(session());
}

void DirectoryList::formatUITableViewCell(TableViewCell& cell, const ListRowPtr& row) {
    cell.setText(row->stringForComparingAndFiltering());
}
