/*
 * Runs the searchable directory. It owns the full list and a shown list, which is either that list
 * or the one filterList returns. The table gets the shown list only once the view exists, and
 * loading, search changes and view loading all go through show.
 */
#include "DirectoryViewController.h"

#include "DirectoryList.h"
#include "DirectoryRow.h"
#include "SearchBar.h"
#include "TableViewWidget.h"

DirectoryViewController::DirectoryViewController(const Construction& construction)
    : VeltoSearchableTableViewController(construction) {}

void DirectoryViewController::setupController() {
    VeltoSearchableTableViewController::setupController();
    setTitle("Directory");
    m_directory = VeltoSessionBasedObject::create<DirectoryList>(session().get());
    // Starts with the full list shown, so viewDidLoad has a source before any search.
    m_shown = m_directory;
}

void DirectoryViewController::viewDidLoad() {
    VeltoSearchableTableViewController::viewDidLoad();
    searchBar()->setPlaceholder(std::string("Search names"));
    show(m_shown);
    tableView()->reloadData();
}

void DirectoryViewController::loadDirectory() {
    m_directory->loadDirectory();
    // Filters again after loading, so the shown list holds the new rows under the current search
    // text.
    searchValueDidChange();
    if (isViewLoaded()) {
        tableView()->reloadData();
    }
}

void DirectoryViewController::searchValueDidChange() {
    show(filterList(m_directory));
}

void DirectoryViewController::show(std::shared_ptr<VeltoSessionBasedDataSource> list) {
    m_shown = std::move(list);
    if (isViewLoaded()) {
        tableView()->setDataSource(m_shown.get());
    }
}

void DirectoryViewController::didSelectRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) {
    (void)tableView;
    // A row that is not a DirectoryRow casts to null and the tap is ignored.
    const auto row = std::dynamic_pointer_cast<DirectoryRow>(m_shown->listRowAtIndex(indexPath));
    if (row && m_onPersonChosen) {
        m_onPersonChosen(row->name());
    }
}
