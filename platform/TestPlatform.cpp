#include "TestPlatform.h"

#include "AlertPresenter.h"
#include "Appearance.h"
#include "ProcessExit.h"
#include "View.h"

TestPlatform::TestPlatform() {
    RunLoop::setMain(&m_runLoop);
    ProcessExit::setHandler([this](int status) { m_exitStatuses.push_back(status); });
    View::setAnimationsEnabled(false);
    AlertPresenter::shared().dismissAll();
    Appearance::current().reset();
}

TestPlatform::~TestPlatform() {
    AlertPresenter::shared().dismissAll();
    Appearance::current().reset();
    View::setAnimationsEnabled(true);
    ProcessExit::setHandler(nullptr);
    RunLoop::setMain(nullptr);
}
