#pragma once

#include "VeltoSearchableTableViewController.h"

#include <functional>
#include <memory>
#include <string>

class DirectoryList;

// The directory with its search bar: the full list from the database, or the rows matching the search text.
class DirectoryViewController : public VeltoSearchableTableViewController {
public:
    explicit DirectoryViewController(const Construction& construction);

    void setupController() override;
    void viewDidLoad() override;
    // Shows the full list filtered by the search text (the full list itself for no text).
    void searchValueDidChange() override;
    void didSelectRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) override;

    // Reads the directory through the session.
    void loadDirectory();
    const std::shared_ptr<DirectoryList>& directory() const { return m_directory; }
    // Told the name of the person tapped.
    void setOnPersonChosen(std::function<void(const std::string&)> onPersonChosen) {
        m_onPersonChosen = std::move(onPersonChosen);
    }

private:
    void show(std::shared_ptr<VeltoSessionBasedDataSource> list);

    std::shared_ptr<DirectoryList> m_directory;
    std::shared_ptr<VeltoSessionBasedDataSource> m_shown;
    std::function<void(const std::string&)> m_onPersonChosen;
};
