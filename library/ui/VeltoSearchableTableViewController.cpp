/*
 * Gives a screen a table and a search bar. loadView picks the layout, and viewDidLoad fills any
 * empty outlets by name and makes the screen delegate of both widgets. The search, cancel and
 * end-of-editing events all lead to the subclass hook searchValueDidChange followed by a table
 * reload. filterList narrows a list by the bar's current text.
 */
#include "VeltoSearchableTableViewController.h"

#include "FormRegistry.h"
#include "SearchBar.h"
#include "TableViewWidget.h"
#include "VeltoListRowFilter.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoSessionBasedDataSource.h"
#include "ui_VeltoSearchableTableViewController.h"

JOV_REGISTER_FORM(VeltoSearchableTableViewController);

VeltoSearchableTableViewController::VeltoSearchableTableViewController(const Construction& construction)
    : VeltoViewController(construction) {}

VeltoSearchableTableViewController::~VeltoSearchableTableViewController() {
    // The bar goes with the view; it must not report the end of editing to a screen being destroyed.
    if (m_searchBar) {
        m_searchBar->setDelegate(nullptr);
    }
}

void VeltoSearchableTableViewController::loadView() {
    // A layout registered under the screen's own name takes priority. Otherwise the shared layout
    // is used, and its root takes the screen's name.
    if (FormRegistry::hasForm(nibName())) {
        VeltoViewController::loadView();
        return;
    }
    auto* root = new QWidget;
    FormRegistry::setupForm("VeltoSearchableTableViewController", root);
    root->setObjectName(QString::fromStdString(nibName()));
    setView(root);
}

void VeltoSearchableTableViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    // An outlet already set through a setter is kept. The lookup by name fills only empty ones.
    if (!m_tableView) {
        m_tableView = outlet<TableViewWidget>("tableView");
    }
    if (!m_searchBar) {
        m_searchBar = outlet<SearchBar>("searchBar");
    }
    // If the layout lacks either widget, its QPointer stays null and that widget gets no delegate.
    if (m_tableView) {
        m_tableView->setDelegate(this);
    }
    if (m_searchBar) {
        m_searchBar->setDelegate(this);
    }
}

void VeltoSearchableTableViewController::searchValueDidChange() {
    throw VeltoMissingMethodImplementation(
        "searchValueDidChange must be implemented in the VeltoSearchableTableViewController subclass");
}

std::shared_ptr<VeltoSessionBasedDataSource>
VeltoSearchableTableViewController::filterList(const std::shared_ptr<VeltoSessionBasedDataSource>& list) {
    // With no search bar the text counts as empty, so the list comes back unchanged.
    const std::string text = m_searchBar ? m_searchBar->text() : std::string();
    // A null list is returned as null.
    if (text.empty() || list == nullptr) {
        return list;
    }
    return list->listUsingFilter(VeltoListRowFilter(text));
}

void VeltoSearchableTableViewController::searchBarTextDidBeginEditing(SearchBar& searchBar) {
    searchBar.setShowsCancelButton(true, true);
}

void VeltoSearchableTableViewController::searchBarSearchButtonClicked(SearchBar& searchBar) {
    // The hook runs before the keyboard is given up. Giving it up reports the end of editing,
    // which runs cancelSearchButton with its own hook and reload, and then the reload below runs
    // again.
    searchValueDidChange();
    searchBar.resignFirstResponder();
    reloadTable();
}

void VeltoSearchableTableViewController::searchBarCancelButtonClicked(SearchBar& searchBar) {
    // The text is emptied first, so the hook sees no search and filterList returns the full list.
    searchBar.setText(std::string());
    cancelSearchButton(searchBar);
}

void VeltoSearchableTableViewController::searchBarTextDidEndEditing(SearchBar& searchBar) {
    cancelSearchButton(searchBar);
}

void VeltoSearchableTableViewController::cancelSearchButton(SearchBar& searchBar) {
    searchBar.setShowsCancelButton(false, true);
    searchBar.resignFirstResponder();
    searchValueDidChange();
    reloadTable();
}

void VeltoSearchableTableViewController::reloadTable() {
    // The table is null before the view loads or when the layout lacks it, and then nothing
    // reloads.
    if (m_tableView) {
        m_tableView->reloadData();
    }
}
