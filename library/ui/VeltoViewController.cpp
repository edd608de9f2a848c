#include "VeltoViewController.h"

VeltoViewController::VeltoViewController(const Construction& construction)
    // The session is stored before the platform's construction runs, so nothing set up later misses it.
    : ViewController(construction.m_nibName, construction.m_bundle) {
    m_session = construction.m_session;
}

void VeltoViewController::awakeFromNib() {
    ViewController::awakeFromNib();
    setupController();
}

bool VeltoViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    (void)orientation;
    return true;
}
