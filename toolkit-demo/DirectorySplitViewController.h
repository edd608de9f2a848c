#pragma once

#include "VeltoSplitViewController.h"

#include <memory>

class DirectoryViewController;
class PersonViewController;

// The directory in the master pane and the chosen person in the detail pane.
class DirectorySplitViewController : public VeltoSplitViewController {
public:
    using VeltoSplitViewController::VeltoSplitViewController;

    void initSplitViewController() override;

    const std::shared_ptr<DirectoryViewController>& directory() const { return m_directory; }
    const std::shared_ptr<PersonViewController>& person() const { return m_person; }

private:
    std::shared_ptr<DirectoryViewController> m_directory;
    std::shared_ptr<PersonViewController> m_person;
};
