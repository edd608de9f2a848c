/*
 * The vote complete screen, once the ballot is accepted. Set-up closes the session's connection
 * and schedules a one-shot timer whose action ends the process at once with exitStatus. Loading
 * the view wires the layout's button and styles the check, the message and the button, and
 * appearing announces the message. myTicker is the state the two endings share: the exit action
 * and the button both invalidate it, and so does the destructor.
 */
#include "CandidateSubmissionViewController.h"

#include "Accessibility.h"
#include "Appearance.h"
#include "Button.h"
#include "CandidateListViewController.h"
#include "Font.h"
#include "Image.h"
#include "Label.h"
#include "NavigationController.h"
#include "ProcessExit.h"
#include "Timer.h"
#include "VeltoPGSession.h"
#include "View.h"

#include "FormRegistry.h"
#include "ui_CandidateSubmissionViewController.h"

#include <QLabel>
#include <QPushButton>

JOV_REGISTER_FORM(CandidateSubmissionViewController);

CandidateSubmissionViewController::CandidateSubmissionViewController(const Construction& construction)
    : VeltoViewController(construction) {}

CandidateSubmissionViewController::~CandidateSubmissionViewController() {
    // The run loop holds the timer; its action must not reach a screen that is gone.
    if (m_myTicker) {
        m_myTicker->invalidate();
    }
}

void CandidateSubmissionViewController::setupController() {
    VeltoViewController::setupController();
    setTitle(std::string("Vote Complete"));
    // The background picture is used only outside high contrast, and it is the candidate list's
    // picture, so both screens look the same.
    View::setLayerContentsImage(
        view(), Appearance::current().isHighContrast() ? "" : CandidateListViewController::backgroundImageName);
    navigationItem().setHidesBackButton(true);
    // The ballot is cast: the device keeps no connection open while the voter reads the message.
    if (session()) {
        session()->disconnect();
    }
    // The timer starts at set-up, not on appearing, so the 5.0 s count already runs while the push
    // animates.
    runTimer();
}

void CandidateSubmissionViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    // The connection's context is view(), so the lambda goes away with the view.
    QObject::connect(backToLoginButton(), &QPushButton::clicked, view(), [this] { backToLoginButtonClicked(); });
    // The layout's looks: the check that says the vote went through, the message in white on the dark
    // background picture, the button white on the bar's teal.
    if (auto* check = outlet<QLabel>("checkImage")) {
        check->setPixmap(Image::imageNamed("green_check_thick.png"));
    }
    QLabel* message = completionMessage();
    Label::setFont(message, Font::boldSystemFontOfSize(22.0));
    Label::setTextColor(message, Color::whiteColor());
    Label::setNumberOfLines(message, 0);
    Label::setLineBreakMode(message, LineBreakMode::WordWrap);
    Label::setAdjustsFontSizeToFitWidth(message, true);
    message->setAlignment(Qt::AlignCenter);
    Accessibility::setRole(message, QAccessible::Notification);
    QPushButton* button = backToLoginButton();
    // The layout's own text is set again as the Normal title so that the title font and colour
    // below have a title to style.
    Button::setTitle(button, button->text().toStdString(), ControlState::Normal);
    Button::setTitleFont(button, Font::boldSystemFontOfSize(18.0));
    Button::setTitleColor(button, Color::whiteColor(), ControlState::Normal);
    View::setBackgroundColor(button, buttonColor);
    View::setCornerRadius(button, 10.0);
}

void CandidateSubmissionViewController::viewDidAppear(bool animated) {
    VeltoViewController::viewDidAppear(animated);
    Accessibility::announce(completionMessage());
}

bool CandidateSubmissionViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

QPushButton* CandidateSubmissionViewController::backToLoginButton() {
    return outlet<QPushButton>("backToLoginButton");
}

QLabel* CandidateSubmissionViewController::completionMessage() {
    return outlet<QLabel>("completionMessage");
}

void CandidateSubmissionViewController::runTimer() {
    m_myTicker = Timer::scheduledTimerWithTimeInterval(exitDelaySeconds, [this] { exitVotingApp(); });
}

void CandidateSubmissionViewController::exitVotingApp() {
    if (m_myTicker) {
        m_myTicker->invalidate();
    }
    // This exit skips clean-up, so the destructor and its invalidate never run after it.
    ProcessExit::exitImmediately(exitStatus);
}

void CandidateSubmissionViewController::backToLoginButtonClicked(void* /*sender*/) {
    // Cancel before popping: the pop may release this screen, and the timer's lambda captures
    // this. The connection closed at set-up stays closed; the login's connect() opens it again on
    // the next number submitted.
    if (m_myTicker) {
        m_myTicker->invalidate();
    }
    // Without a navigation controller the exit is still cancelled and the screen stays.
    if (NavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}
