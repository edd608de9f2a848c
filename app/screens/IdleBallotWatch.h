#pragma once

#include "AlertViewDelegate.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class AlertView;
class QObject;
class Timer;

// Releases a ballot left open on a shared device. While it runs, every touch or key anywhere in the application
// counts as the voter's presence; after idleWarningSeconds without one it asks "Are you still voting?" with a
// countdown of idleResetSeconds and a button to continue. Without an answer it calls the reset action (the
// screen deletes the ballot and goes back to the login, as a logout does). While a submission is on its way the
// watch never warns nor resets: the time spent waiting for the server counts as presence.
//
// The timings come from the deployment settings ([voting] idle_warning_seconds, idle_reset_seconds), else the
// defaults. Time is the main run loop's (RunLoop::main()), so tests drive the watch by advancing it.
//
// The code screen and the candidate and confirmation screens each own one, started when they appear and stopped
// when they leave.
class IdleBallotWatch : public AlertViewDelegate {
public:
    // `reset` runs when the countdown ends; `questionsOf` is the screen whose own open questions are taken
    // away when the warning shows (nobody is there to answer them). Neither is owned.
    IdleBallotWatch(std::function<void()> reset, const AlertViewDelegate* questionsOf);
    ~IdleBallotWatch() override;
    IdleBallotWatch(const IdleBallotWatch&) = delete;
    IdleBallotWatch& operator=(const IdleBallotWatch&) = delete;

    // Starts watching from now (again, after a stop). Harmless while running.
    void start();
    // Stops watching and takes its warning away, if shown.
    void stop();
    bool isRunning() const { return m_running; }

    // Marks a submission on its way (true) and its end (false); the end counts as the voter's presence.
    void setSubmitting(bool submitting);

    // The warning on screen, or null.
    std::shared_ptr<AlertView> warning() const { return m_warning; }
    // Seconds the warning has left before the reset (0 while none shows).
    int secondsLeft() const { return m_secondsLeft; }

    int warningSeconds() const { return m_warningSeconds; }
    int resetSeconds() const { return m_resetSeconds; }

    // The warning's texts.
    static constexpr const char* warningTitle = "Are you still voting?";
    static constexpr const char* continueButtonTitle = "Continue Voting";
    // The countdown line for `seconds` left.
    static std::string warningMessage(int seconds);
    // Another countdown line, for a screen where no ballot is open yet.
    void setWarningMessage(std::function<std::string(int)> message) { m_message = std::move(message); }

    void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

private:
    void noticePresence();
    void arm(double seconds);
    void timerFired();
    void showWarning();
    void tick();
    void takeWarningAway();
    void disarm();

    std::function<void()> m_reset;
    std::function<std::string(int)> m_message = warningMessage;
    const AlertViewDelegate* m_questionsOf;
    int m_warningSeconds;
    int m_resetSeconds;
    bool m_running = false;
    bool m_submitting = false;
    double m_lastPresence = 0.0;
    int m_secondsLeft = 0;
    std::shared_ptr<Timer> m_timer;
    std::shared_ptr<AlertView> m_warning;
    QPointer<QObject> m_inputWatcher; // the application-wide filter that notices touches and keys
};
