#pragma once

#include "Color.h"
#include "VeltoViewController.h"

#include <memory>

class QPushButton;
class QLabel;
class Timer;

// The vote complete screen. Its set-up (at construction, when the ballot has just been accepted) closes the
// database connection and starts a one-shot 5.0 s timer that ends the process at once, status 0, with no
// clean-up. The layout's button cancels the timer and returns to the login screen; there is no back button.
class CandidateSubmissionViewController : public VeltoViewController {
public:
    explicit CandidateSubmissionViewController(const Construction& construction);
    ~CandidateSubmissionViewController() override;

    void setupController() override;
    void viewDidLoad() override;
    // A screen reader reads the completion message out as the screen comes into view.
    void viewDidAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;

    // Schedules the exit timer (5.0 s, one shot) and keeps it as myTicker.
    void runTimer();
    // The timer's action: invalidates myTicker, then ends the process at once (ProcessExit, status 0).
    void exitVotingApp();
    // Action of the layout's button (the sender is ignored): cancels the exit and pops to the login screen.
    void backToLoginButtonClicked(void* sender = nullptr);

    const std::shared_ptr<Timer>& myTicker() const { return m_myTicker; }

    // Outlets (from the layout).
    QPushButton* backToLoginButton();
    QLabel* completionMessage();

    static constexpr double exitDelaySeconds = 5.0;
    static constexpr int exitStatus = 0;
    // The button's colour (white title): the navigation bar's teal, 8.5:1 against white.
    static constexpr Color buttonColor = {0, 85, 96, 255};

private:
    std::shared_ptr<Timer> m_myTicker;
};
