/*
 * Installs the test run loop, a recording exit handler and disabled animations, and clears alerts,
 * input shielding and appearance; the destructor clears them again, then unhooks the seams.
 */
#include "TestPlatform.h"

#include "AlertPresenter.h"
#include "Appearance.h"
#include "InputShield.h"
#include "ProcessExit.h"
#include "View.h"

TestPlatform::TestPlatform() {
    RunLoop::setMain(&m_runLoop);
    ProcessExit::setHandler([this](int status) { m_exitStatuses.push_back(status); });
    View::setAnimationsEnabled(false);
    AlertPresenter::shared().dismissAll();
    InputShield::stopDroppingStrayInput();
    Appearance::current().reset();
}

TestPlatform::~TestPlatform() {
    AlertPresenter::shared().dismissAll();
    InputShield::stopDroppingStrayInput();
    Appearance::current().reset();
    View::setAnimationsEnabled(true);
    // Unhooked before this object goes, since the handler captures this.
    ProcessExit::setHandler(nullptr);
    RunLoop::setMain(nullptr);
}
