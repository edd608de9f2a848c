/*
 * Builds the split view, with the directory in the left pane and the person screen in the right. A
 * tap on a name in the directory shows that person and closes the popover.
 */
#include "DirectorySplitViewController.h"

#include "DirectoryViewController.h"
#include "NavigationController.h"
#include "PersonViewController.h"

void DirectorySplitViewController::initSplitViewController() {
    VeltoSplitViewController::initSplitViewController();
    m_directory = VeltoViewController::initWithSession<DirectoryViewController>(session());
    m_person = VeltoViewController::initWithSession<PersonViewController>(session());
    // A tap in the left pane reaches the right one only through this callback; the directory
    // screen holds no link to the person screen.
    m_directory->setOnPersonChosen([this](const std::string& name) {
        m_person->showPerson(name);
        closePopover();
    });
    // Opaque bars: the screens start below them.
    left()->navigationBar().setTranslucent(false);
    right()->navigationBar().setTranslucent(false);
    left()->pushViewController(m_directory, false);
    right()->pushViewController(m_person, false);
}
