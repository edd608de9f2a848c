#include "VotingLoginController.h"

#include "Accessibility.h"
#include "Appearance.h"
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

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include <functional>

JOV_REGISTER_FORM(VotingLoginController);

namespace {
// Hands the screen's key presses (not their repeats while a key is held) to a handler.
class PhysicalKeys : public QObject {
public:
    PhysicalKeys(QObject* parent, std::function<bool(int)> handler) : QObject(parent), m_handler(std::move(handler)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        return !key->isAutoRepeat() && m_handler(key->key());
    }

private:
    std::function<bool(int)> m_handler;
};

// The text size and contrast control, in its order on the screen.
constexpr const char* kAppearanceControls[] = {"textSizeRegular", "textSizeLarge", "textSizeLargest",
                                               "highContrastButton"};

constexpr const char* backgroundImageName = "VotingBackground320x480Faded.png";
// The bar colour of the voting screens: red 0, green 85/255, blue 96/255.
constexpr Color votingBarTint = Color::fromRgbF(0.0, 0.333333, 0.376471, 1.0);
} // namespace

VotingLoginController::VotingLoginController(const Construction& construction) : VeltoViewController(construction) {}

VotingLoginController::~VotingLoginController() {
    // The view may outlive this screen for a moment; a later change of look must not reach it.
    QObject::disconnect(m_appearanceConnection);
}

void VotingLoginController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    m_pinDisplay = outlet<QPushButton>("pinDisplay");
    m_invalidPinMessage = outlet<QLabel>("invalidPinMessage");
    // The number is read, not pressed: a text that counts and reads the digits.
    Accessibility::setRole(m_pinDisplay, QAccessible::StaticText);
    announceInvalidPinMessage(m_invalidPinMessage);
    m_pinPrompt = outlet<QLabel>("pinPrompt");

    // The keys: each digit key is titled with its digit and sends pinPadKeypress with itself.
    connectPinKeys(view());
    // A keyboard or keypad types into the number too (keys on a focused control reach the view when that
    // control leaves them alone).
    view()->installEventFilter(new PhysicalKeys(view(), [this](int key) { return keyPressed(key); }));
    for (const char* name : kAppearanceControls) {
        if (auto* control = outlet<QPushButton>(name)) {
            QObject::connect(control, &QPushButton::clicked, view(),
                             [this, control] { appearanceControlTapped(control); });
        }
    }
    m_appearanceConnection =
        QObject::connect(&Appearance::current(), &Appearance::changed, view(), [this] { applyAppearance(); });
    displayLogin();
    applyAppearance();
}

void VotingLoginController::appearanceControlTapped(QAbstractButton* sender) {
    Appearance& appearance = Appearance::current();
    const QString name = sender != nullptr ? sender->objectName() : QString();
    if (name == QLatin1String("textSizeRegular")) {
        appearance.setTextSize(Appearance::TextSize::Regular);
    } else if (name == QLatin1String("textSizeLarge")) {
        appearance.setTextSize(Appearance::TextSize::Large);
    } else if (name == QLatin1String("textSizeLargest")) {
        appearance.setTextSize(Appearance::TextSize::Largest);
    } else if (name == QLatin1String("highContrastButton")) {
        appearance.setHighContrast(!appearance.isHighContrast());
    }
    applyAppearance(); // also when nothing changed: a checkable button has just flipped its own state
}

void VotingLoginController::applyAppearance() {
    const Appearance& appearance = Appearance::current();
    // High contrast: plain black behind the white prompt instead of the picture.
    View::setLayerContentsImage(view(), appearance.isHighContrast() ? std::string() : backgroundImageName);
    if (m_pinPrompt) {
        Label::setFont(m_pinPrompt, Font::boldSystemFontOfSize(21.0));
        Label::setAdjustsFontSizeToFitWidth(m_pinPrompt, true);
    }
    if (m_invalidPinMessage) {
        Label::setFont(m_invalidPinMessage, Font::boldSystemFontOfSize(16.0));
    }
    for (auto* key : view()->findChildren<QPushButton*>()) {
        const QString name = key->objectName();
        if (!name.startsWith(QLatin1String("key"))) {
            continue;
        }
        const bool digit = name.size() == 4;
        Button::setTitle(key, key->text().toStdString(), ControlState::Normal);
        Button::setTitleFont(key, digit                                ? Font::systemFontOfSize(28.0)
                                  : name == QLatin1String("keySubmit") ? Font::boldSystemFontOfSize(19.0)
                                                                       : Font::systemFontOfSize(21.0));
        // The largest text still fits the key: a word shrinks rather than being cut off.
        Button::setTitleAdjustsFontSizeToFitWidth(key, true);
    }
    // The control itself keeps one size, so that it always fits and is found where it was.
    const auto checked = [&](const char* name) {
        const QString n = QString::fromLatin1(name);
        if (n == QLatin1String("highContrastButton")) {
            return appearance.isHighContrast();
        }
        const Appearance::TextSize size = n == QLatin1String("textSizeLargest") ? Appearance::TextSize::Largest
                                          : n == QLatin1String("textSizeLarge") ? Appearance::TextSize::Large
                                                                                : Appearance::TextSize::Regular;
        return appearance.textSize() == size;
    };
    const double controlSizes[] = {16.0, 19.0, 22.0, 15.0};
    for (std::size_t i = 0; i < std::size(kAppearanceControls); ++i) {
        if (auto* control = outlet<QPushButton>(kAppearanceControls[i])) {
            control->setChecked(checked(kAppearanceControls[i]));
            QFont font = Font::boldSystemFontOfSize(controlSizes[i]);
            font.setPixelSize(static_cast<int>(controlSizes[i]));
            control->setFont(font);
        }
    }
    drawPin();
}

bool VotingLoginController::keyPressed(int key) {
    QString name;
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = QStringLiteral("key%1").arg(key - Qt::Key_0);
    } else if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        name = QStringLiteral("keyBackspace");
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        name = QStringLiteral("keySubmit");
    } else {
        return false;
    }
    // The screen's own key does the work, so a typed key and a tapped one cannot differ.
    if (auto* button = view()->findChild<QAbstractButton*>(name); button != nullptr && button->isEnabled()) {
        button->click();
    }
    return true;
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
    // A new visit: the text size and contrast the last minister chose go with them.
    Appearance::current().reset();
    applyAppearance();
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
    // Counted, then read out digit by digit ("4 digits typed: 1 0 0 1"), as a number is checked, not as "one
    // thousand and one".
    QStringList digits;
    for (const char digit : m_pin) {
        digits << QString(QLatin1Char(digit));
    }
    m_pinDisplay->setAccessibleName(
        m_pin.empty() ? QStringLiteral("File number, no digits typed")
                      : QStringLiteral("File number, %1 %2 typed: %3")
                            .arg(m_pin.size())
                            .arg(m_pin.size() == 1 ? QStringLiteral("digit") : QStringLiteral("digits"))
                            .arg(digits.join(QLatin1Char(' '))));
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
            VeltoMessagingUtils::displayErrorMessage(error, std::string(ballotNotOpenedTitle));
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
    VeltoMessagingUtils::displayConnectionError(description, error);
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
