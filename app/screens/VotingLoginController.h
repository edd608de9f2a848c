#pragma once

#include "VeltoViewController.h"

#include <QPointer>

#include <memory>
#include <string>

class CandidateListViewController;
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
class VotingLoginController : public VeltoViewController {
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
    void shakeView(QWidget* view);
    void drawPin();
    // Always true: a file number has no maximum length.
    bool allowPadKeypress() const;
    // Backspace clears the whole number.
    void updatePinFromBackspace();
    void displayInvalidPin();
    void resetInvalidPin();
    void resetPinPad();

    // --- Actions of the keys
    void pinPadKeypress(QAbstractButton* sender);
    void pinPadBackspace(QAbstractButton* sender);
    void pinPanSubmit(QAbstractButton* sender);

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

    // The number typed so far.
    const std::string& pin() const { return m_pin; }

    // Outlets (null while the view is not loaded).
    QPushButton* pinDisplay() const;
    QLabel* invalidPinMessage() const;
    QLabel* pinPrompt() const;

    // The display's font size, in points.
    static constexpr double pinFontSize = 34.0;

private:
    // The session as the voting client's session (null when the screen was given another kind).
    std::shared_ptr<JOVVotingSession> votingSession() const;

    std::string m_pin;
    std::shared_ptr<CandidateListViewController> m_candidateListViewController;
    QPointer<QPushButton> m_pinDisplay;
    QPointer<QLabel> m_invalidPinMessage;
    QPointer<QLabel> m_pinPrompt;
};
