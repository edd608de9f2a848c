#pragma once

#include "VeltoPinPadDelegate.h"
#include "VeltoTypes.h"
#include "VeltoViewController.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class IdleBallotWatch;
class JOVVotingSession;
class Velto4DigitPinPad;

// The second step of a login in an election that requires check-in codes: the minister whose file number was
// accepted types the one-time code the officials' desk gave them, on the toolkit's 4-digit pad, under a title
// naming them. The server redeems the code and opens the ballot in one step.
//
// The prompt says how many codes the minister may still type, as the server last said. A wrong code is refused
// on the pad (its shake, and the server's words in its message) and may be typed again. Every other refusal
// ends the visit: the screen goes back to the login and an alert gives the server's words (a voided or expired
// code asks the minister to see an official). An accepted code hands over to `codeAccepted`, which the login
// sets to push the candidate screen in place of this one.
//
// Left alone, the screen asks whether the minister is still there and then goes back to the login, as the
// candidate screens do (IdleBallotWatch): it does not show the minister's name to whoever comes next, nor let
// them spend the minister's tries.
//
// Made with VeltoViewController::initWithSession<CheckInCodeViewController>(session), the session being the
// application's JOVVotingSession, whose minister has been looked up.
class CheckInCodeViewController : public VeltoViewController, public VeltoPinPadDelegate {
public:
    explicit CheckInCodeViewController(const Construction& construction);
    ~CheckInCodeViewController() override;

    void viewDidLoad() override;
    // Every time the screen comes into view the code is cleared and the message hidden.
    void viewWillAppear(bool animated) override;
    // The idle watch runs while the screen is shown.
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // --- The pad's questions
    bool shouldValidatePIN() override;
    // Sends the code: true when the code step is over (accepted, or refused for good); false for a code to
    // type again, which the pad then shakes at with the server's words.
    bool isPinValid(const std::string& pin) override;
    void validPinSubmitted() override;

    // Called once the code has been redeemed and the ballot opened.
    void setCodeAccepted(std::function<void()> codeAccepted) { m_codeAccepted = std::move(codeAccepted); }

    // The pad (null while the view is not loaded).
    Velto4DigitPinPad* pinPad() const;

    // The idle watch of the screen.
    IdleBallotWatch& idleWatch() { return *m_idleWatch; }

    // The pad's prompt, and its message for a code of fewer than four digits.
    static constexpr const char* prompt = "Enter Your Check-in Code";
    static constexpr const char* shortCode = "Please enter all 4 digits of your code.";
    // The prompt with the codes the minister may still type (the plain prompt when the server did not say).
    static std::string promptWithTries(std::optional<int> triesLeft);
    // The idle warning's countdown line here, where no ballot is open yet.
    static std::string idleWarningMessage(int seconds);

private:
    JOVVotingSession* votingSession() const;
    void showTriesLeft();
    // The idle watch's end: back to the login, as if the minister had never come.
    void leaveIdleCodeEntry();

    QPointer<Velto4DigitPinPad> m_pinPad;
    std::unique_ptr<IdleBallotWatch> m_idleWatch;
    std::function<void()> m_codeAccepted;
    // The outcome of the last code sent, for validPinSubmitted.
    bool m_accepted = false;
    OptString m_refusal;
};
