#include "VotingLoginController.h"

#include "BarButtonItem.h"
#include "Button.h"
#include "CandidateListViewController.h"
#include "CheckInCodeViewController.h"
#include "Font.h"
#include "FormRegistry.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "Minister.h"
#include "NavigationController.h"
#include "VeltoMessagingUtils.h"
#include "VeltoPGConnectionSettings.h"
#include "View.h"
#include "ui_VotingLoginController.h"

#include <QLabel>
#include <QPushButton>

JOV_REGISTER_FORM(VotingLoginController);

namespace {
constexpr const char* backgroundImageName = "VotingBackground320x480Faded.png";
// The bar colour of the voting screens: red 0, green 85/255, blue 96/255.
constexpr Color votingBarTint = Color::fromRgbF(0.0, 0.333333, 0.376471, 1.0);
} // namespace

VotingLoginController::VotingLoginController(const Construction& construction) : VeltoViewController(construction) {}

VotingLoginController::~VotingLoginController() = default;

void VotingLoginController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    m_pinDisplay = outlet<QPushButton>("pinDisplay");
    m_invalidPinMessage = outlet<QLabel>("invalidPinMessage");
    m_pinPrompt = outlet<QLabel>("pinPrompt");

    // The keys: each digit key is titled with its digit and sends pinPadKeypress with itself.
    connectPinKeys(view());
    displayLogin();
}

void VotingLoginController::displayLogin() {
    if (NavigationController* navigation = navigationController()) {
        navigation->navigationBar().setTranslucent(false);
        navigation->navigationBar().setBarTintColor(votingBarTint);
    }
    View::setLayerContentsImage(view(), backgroundImageName);
    // The back button the screens pushed above this one show (the candidate screen puts its own in its place).
    navigationItem().setBackBarButtonItem(BarButtonItem::initWithTitle("Back", BarButtonItemStyle::Plain, nullptr));
    setTitle("JOV Voting Login");
    if (m_pinPrompt) {
        Label::setTextColor(m_pinPrompt, Color::whiteColor());
        Label::setText(m_pinPrompt, "Enter Your File Number");
        Label::setHidden(m_pinPrompt, false);
    }
    if (m_pinDisplay) {
        View::setCornerRadius(m_pinDisplay, 10.0);
        View::setClipsToBounds(m_pinDisplay, true);
        // A number has no maximum length: a long one shrinks to fit rather than being cut off.
        Button::setTitleAdjustsFontSizeToFitWidth(m_pinDisplay, true);
    }
}

void VotingLoginController::viewWillAppear(bool animated) {
    VeltoViewController::viewWillAppear(animated);
    resetPinPad();
}

bool VotingLoginController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

void VotingLoginController::drawPin() {
    if (!m_pinDisplay) {
        return;
    }
    Button::setTitleFont(m_pinDisplay, Font::systemFontOfSize(pinFontSize));
    Button::setTitleColor(m_pinDisplay, Color::blackColor(), ControlState::Normal);
    Button::setTitle(m_pinDisplay, m_pin, ControlState::Normal);
}

bool VotingLoginController::allowPadKeypress() const {
    return true;
}

void VotingLoginController::updatePinFromBackspace() {
    m_pin.clear();
}

void VotingLoginController::displayInvalidPin() {
    showInvalidPinMessage(m_invalidPinMessage, 1);
    shakeView(view());
}

void VotingLoginController::resetInvalidPin() {
    hideInvalidPinMessage(m_invalidPinMessage);
}

void VotingLoginController::pinPanSubmit(QAbstractButton* sender) {
    (void)sender;
    if (isPinValid(m_pin)) {
        validPinSubmitted();
    } else if (m_pin.empty() || (session() && session()->isConnected())) {
        displayInvalidPin();
    }
    // Otherwise the number could not be checked (no connection, or it was lost on the way): the connection
    // alert says so, and the number stays for the next try rather than being called not accepted.
}

bool VotingLoginController::isPinValid(const std::string& pin) {
    if (pin.empty()) {
        return false;
    }
    if (!connect()) {
        return false;
    }
    return ministerExistswithPin(pin);
}

void VotingLoginController::validPinSubmitted() {
    setCandidateListViewController(nullptr);
    auto votingSession = this->votingSession();
    if (!votingSession) {
        return;
    }
    // The record read here is the one the candidate screen keeps for the whole visit.
    const VotingSessionData votingSessionData = votingSession->votingSessionData();
    if (!votingSessionData.votingOpen()) {
        VeltoMessagingUtils::displayErrorMessage(std::string("Voting is currently closed."), std::string("Error"));
        return;
    }
    OptString error = std::string();
    if (!votingSession->minister()->canVote(error)) {
        if (votingSession->isConnected() && error == OptString(Minister::checkInCodeRequested)) {
            askForCheckInCode(votingSessionData);
            return;
        }
        // Without an answer (the session disconnected itself) the session has already shown its connection or
        // SQL alert; an empty "Error" after it would tell the voter nothing.
        if (votingSession->isConnected()) {
            VeltoMessagingUtils::displayErrorMessage(error, std::string("Error"));
        }
        return;
    }
    pushCandidateList(votingSessionData);
}

void VotingLoginController::askForCheckInCode(const VotingSessionData& votingSessionData) {
    // A new screen each visit: nothing of an earlier minister's code entry carries over.
    m_checkInCodeViewController = VeltoViewController::initWithSession<CheckInCodeViewController>(session());
    m_checkInCodeViewController->setCodeAccepted([this, votingSessionData] { pushCandidateList(votingSessionData); });
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(m_checkInCodeViewController, true);
    }
}

void VotingLoginController::pushCandidateList(const VotingSessionData& votingSessionData) {
    auto candidates = candidateListViewController();
    candidates->setVotingSessionData(votingSessionData);
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(candidates, true);
    }
    // Asked for after the push has been requested.
    candidates->loadCandidates();
}

bool VotingLoginController::connect() {
    const auto& session = this->session();
    if (!session) {
        return false;
    }
    if (session->isConnected() || session->connect()) {
        return true;
    }
    displayConnectError();
    return false;
}

void VotingLoginController::displayConnectError() {
    const auto& session = this->session();
    const std::string description =
        session && session->connectionSettings() ? session->connectionSettings()->connectionDescription() : "";
    const std::string error = session ? session->connectionError().value_or("") : "";
    // "%@" stands for the text of the argument: plain concatenation gives the format exactly.
    VeltoMessagingUtils::displayErrorMessage("Please bring this device to a Velto representative.\n\nThere was an "
                                             "error connecting to " +
                                                 description + ": " + error + ".",
                                             std::string("Database Connection Error"));
}

bool VotingLoginController::ministerExistswithPin(const std::string& pin) {
    auto votingSession = this->votingSession();
    return votingSession && votingSession->minister()->lookupMinisterwithPin(pin);
}

std::shared_ptr<CandidateListViewController> VotingLoginController::candidateListViewController() {
    if (!m_candidateListViewController) {
        m_candidateListViewController = VeltoViewController::initWithSession<CandidateListViewController>(session());
    }
    return m_candidateListViewController;
}

void VotingLoginController::setCandidateListViewController(std::shared_ptr<CandidateListViewController> controller) {
    m_candidateListViewController = std::move(controller);
}

QPushButton* VotingLoginController::pinDisplay() const {
    return m_pinDisplay.data();
}

QLabel* VotingLoginController::invalidPinMessage() const {
    return m_invalidPinMessage.data();
}

QLabel* VotingLoginController::pinPrompt() const {
    return m_pinPrompt.data();
}

std::shared_ptr<JOVVotingSession> VotingLoginController::votingSession() const {
    return std::dynamic_pointer_cast<JOVVotingSession>(session());
}
