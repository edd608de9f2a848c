#pragma once

#include "SearchBar.h"
#include "SearchBarDelegate.h"
#include "TableViewDelegate.h"
#include "TableViewWidget.h"
#include "VeltoViewController.h"

#include <QPointer>

#include <memory>

class VeltoSessionBasedDataSource;

// The base of a screen with a table of database rows and a search bar above it. The search takes effect only
// at three moments: the search button, the cancel button, and the end of editing; each runs the subclass's
// searchValueDidChange and then reloads the table. Typing alone changes nothing.
//
// Because giving up the keyboard while editing reports the end of editing, one tap may run the hook twice with
// the same text (search: hook, then the end of editing's hook and reload, then the reload); a hook must give the
// same result when repeated. Cancel empties the text first, so the hook then shows the full list.
//
// The layout (one named after the subclass, else resources/ui/VeltoSearchableTableViewController.ui) holds a
// TableViewWidget "tableView" and a SearchBar "searchBar". The subclass gives the table its data source.
class VeltoSearchableTableViewController : public VeltoViewController,
                                           public TableViewDelegate,
                                           public SearchBarDelegate {
public:
    explicit VeltoSearchableTableViewController(const Construction& construction);
    ~VeltoSearchableTableViewController() override;

    // The platform's step, then this screen becomes the delegate of the table and of the search bar.
    void viewDidLoad() override;

    // The hook: bring what the table shows into line with the search text. Here it raises
    // VeltoMissingMethodImplementation.
    virtual void searchValueDidChange();
    // The list itself when the search text is empty; otherwise a new list of the same class with the rows that
    // match the text (VeltoListRowFilter). The given list is not changed.
    std::shared_ptr<VeltoSessionBasedDataSource> filterList(const std::shared_ptr<VeltoSessionBasedDataSource>& list);

    // --- Search bar events
    void searchBarTextDidBeginEditing(SearchBar& searchBar) override;
    void searchBarSearchButtonClicked(SearchBar& searchBar) override;
    void searchBarCancelButtonClicked(SearchBar& searchBar) override;
    void searchBarTextDidEndEditing(SearchBar& searchBar) override;
    // Cancel button hidden, keyboard given up, hook, reload.
    void cancelSearchButton(SearchBar& searchBar);

    // Outlets (the layout's, once the view has loaded; null before).
    TableViewWidget* tableView() const { return m_tableView; }
    void setTableView(TableViewWidget* tableView) { m_tableView = tableView; }
    SearchBar* searchBar() const { return m_searchBar; }
    void setSearchBar(SearchBar* searchBar) { m_searchBar = searchBar; }

protected:
    // The layout named after the class when there is one, else this class's own.
    void loadView() override;

private:
    void reloadTable();

    QPointer<TableViewWidget> m_tableView;
    QPointer<SearchBar> m_searchBar;
};
