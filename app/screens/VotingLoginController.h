#pragma once

#include "VeltoPinEntry.h"
#include "VeltoViewController.h"
#include "VotingSessionData.h"

#include <QPointer>

#include <memory>
#include <string>

class CandidateListViewController;
class CheckInCodeViewController;
class JOVVotingSession;
class QAbstractButton;
class QLabel;
class QPushButton;

// The first screen of a visit: the minister types their file number on the keypad and submits it. The screen
// connects when the session is not connected, looks the number up, checks that voting is open and that this
// minister may vote now (which opens their ballot), and pushes the candidate selection screen. A refused
// number is told by a message and a shake; everything else by an alert.
//
// Made with VeltoViewController::initWithSession<VotingLoginController>(session), the session being the
// application's JOVVotingSession.
// The keypad follows the PIN pads' rules (VeltoPinEntry); a file number has no maximum length and backspace
// clears it whole.
class VotingLoginController : public VeltoViewController, public VeltoPinEntry {
public:
    explicit VotingLoginController(const Construction& construction);
    ~VotingLoginController() override;

    void viewDidLoad() override;
    // One-time set-up of the screen after its view has loaded: bar, background, back button, title, prompt.
    void displayLogin();
    // Every time the screen comes into view the number is cleared and the message hidden.
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // --- The number's entry (the PIN pads' rules and names)
    void drawPin() override;
    // Always true: a file number has no maximum length.
    bool allowPadKeypress() const override;
    // Backspace clears the whole number.
    void updatePinFromBackspace() override;
    void displayInvalidPin();
    void resetInvalidPin() override;
    void pinPanSubmit(QAbstractButton* sender) override;
    // The text size and contrast control (A, A+, A++, Contrast): sets the look of this visit, which lasts until
    // the login screen appears again for the next.
    void appearanceControlTapped(QAbstractButton* sender);
    // Draws the screen in the visit's look: its fonts, its background, the control's state.
    void applyAppearance();

    // A key from a keyboard or keypad: a digit types it, Backspace or Delete clears, Enter submits, each as its
    // key on the screen does. True when the key was one of these.
    bool keyPressed(int key);

    // --- Submitting
    // Empty check, connection, lookup.
    bool isPinValid(const std::string& pin);
    // Voting open, eligibility (opens the ballot), then the candidate screen.
    void validPinSubmitted();
    // Makes sure the session is connected; on failure shows the connection alert.
    bool connect();
    void displayConnectError();
    bool ministerExistswithPin(const std::string& pin);

    // The candidate selection screen, created on first use with this screen's session.
    std::shared_ptr<CandidateListViewController> candidateListViewController();
    void setCandidateListViewController(std::shared_ptr<CandidateListViewController> controller);
    // In an election with check-in codes: the code screen of the current visit (null before one is needed).
    // It is pushed when the server asks for the minister's code, and hands over to the candidate screen.
    std::shared_ptr<CheckInCodeViewController> checkInCodeViewController() const { return m_checkInCodeViewController; }

    // Outlets (null while the view is not loaded).
    QPushButton* pinDisplay() const;
    QLabel* invalidPinMessage() const;
    QLabel* pinPrompt() const;

    // The title over the server's reason for not opening a minister's ballot. Not "Error": the reason may be
    // good news ("You have already voted in this round." after a cast whose answer was lost).
    static constexpr const char* ballotNotOpenedTitle = "Ballot Not Opened";

    // The display's font size, in points.
    static constexpr double pinFontSize = 34.0;

private:
    // The session as the voting client's session (null when the screen was given another kind).
    std::shared_ptr<JOVVotingSession> votingSession() const;
    void askForCheckInCode(const VotingSessionData& votingSessionData);
    void pushCandidateList(const VotingSessionData& votingSessionData);

    std::shared_ptr<CandidateListViewController> m_candidateListViewController;
    std::shared_ptr<CheckInCodeViewController> m_checkInCodeViewController;
    QPointer<QPushButton> m_pinDisplay;
    QPointer<QLabel> m_invalidPinMessage;
    QPointer<QLabel> m_pinPrompt;
    QMetaObject::Connection m_appearanceConnection;
};
