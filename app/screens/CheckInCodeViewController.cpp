#include "CheckInCodeViewController.h"

#include "FormRegistry.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "Minister.h"
#include "NavigationController.h"
#include "Velto4DigitPinPad.h"
#include "VeltoMessagingUtils.h"
#include "View.h"
#include "ui_CheckInCodeViewController.h"

#include <QWidget>

JOV_REGISTER_FORM(CheckInCodeViewController);

namespace {
// The login's background: the code is the login's second step.
constexpr const char* backgroundImageName = "VotingBackground320x480Faded.png";
} // namespace

CheckInCodeViewController::CheckInCodeViewController(const Construction& construction)
    : VeltoViewController(construction) {}

CheckInCodeViewController::~CheckInCodeViewController() = default;

void CheckInCodeViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    View::setLayerContentsImage(view(), backgroundImageName);
    QWidget* area = outlet<QWidget>("padArea");
    m_pinPad = VeltoPinPadBase::initWithFrame<Velto4DigitPinPad>(QRect(QPoint(0, 0), area->size()), area);
    m_pinPad->setObjectName(QStringLiteral("checkInCodePad"));
    m_pinPad->setDelegate(this);
    m_pinPad->setCodeName("Check-in code");
    Label::setText(m_pinPad->pinPrompt(), prompt);
    // Longer than the pad's usual prompt: shrunk to fit rather than cut off.
    Label::setAdjustsFontSizeToFitWidth(m_pinPad->pinPrompt(), true);
}

void CheckInCodeViewController::viewWillAppear(bool animated) {
    VeltoViewController::viewWillAppear(animated);
    // Named as the login found the minister, so that nobody types a code under someone else's name.
    JOVVotingSession* voting = votingSession();
    setTitle(voting ? voting->minister()->name().value_or("") : std::string());
    if (m_pinPad) {
        m_pinPad->resetPinPad();
    }
}

bool CheckInCodeViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

bool CheckInCodeViewController::shouldValidatePIN() {
    return true;
}

bool CheckInCodeViewController::isPinValid(const std::string& pin) {
    m_accepted = false;
    m_refusal.reset();
    JOVVotingSession* voting = votingSession();
    if (pin.size() != 4 || voting == nullptr) {
        Label::setText(m_pinPad->invalidPinMessage(), shortCode);
        return false;
    }
    OptString error;
    bool tryAgain = false;
    m_accepted = voting->minister()->canVoteWithCheckInCode(pin, error, tryAgain);
    if (m_accepted) {
        return true;
    }
    // Without an answer the session has shown its connection or SQL alert already: the visit ends quietly.
    if (!voting->isConnected() || !error) {
        return true;
    }
    if (tryAgain) {
        // The typed code goes, so the next one starts from empty; the message stays until the next key.
        m_pinPad->resetPinPad();
        Label::setText(m_pinPad->invalidPinMessage(), *error);
        return false;
    }
    m_refusal = error;
    return true;
}

void CheckInCodeViewController::validPinSubmitted() {
    NavigationController* navigation = navigationController();
    if (m_accepted) {
        // The candidate screen takes this screen's place, so that its logout leads back to the login.
        if (navigation) {
            navigation->popViewControllerAnimated(false);
        }
        if (m_codeAccepted) {
            m_codeAccepted();
        }
        return;
    }
    if (navigation) {
        navigation->popViewControllerAnimated(true);
    }
    if (m_refusal) {
        VeltoMessagingUtils::displayErrorMessage(m_refusal, std::string("Error"));
    }
}

Velto4DigitPinPad* CheckInCodeViewController::pinPad() const {
    return m_pinPad.data();
}

JOVVotingSession* CheckInCodeViewController::votingSession() const {
    return dynamic_cast<JOVVotingSession*>(session().get());
}
