#pragma once

#include "AlertViewDelegate.h"
#include "TableViewDelegate.h"
#include "VeltoViewController.h"
#include "VotingSessionData.h"

#include <memory>

class CandidateConfirmationViewController;
class CandidateList;
class IdleBallotWatch;
class JOVVotingSession;
class QLabel;
class QPushButton;
class TableViewWidget;

// The candidate selection screen: the candidates of the current voting session and round, the minister's
// selection of them up to the allowance, a three-line header (minister, committee and round, votes used),
// "Next" on the right of the navigation bar and "Logout" on the left.
//
// The login screen creates it with initWithSession (the session must be the JOVVotingSession), hands it the
// voting session record read at login, pushes it and then asks it to loadCandidates():
//
//   auto screen = VeltoViewController::initWithSession<CandidateListViewController>(session);
//   screen->setVotingSessionData(std::make_shared<VotingSessionData>(session->votingSessionData()));
//   navigationController()->pushViewController(screen, true);
//   screen->loadCandidates();
class CandidateListViewController : public VeltoViewController, public TableViewDelegate, public AlertViewDelegate {
public:
    explicit CandidateListViewController(const Construction& construction);
    ~CandidateListViewController() override;

    // --- Platform callbacks
    void setupController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void didSelectRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) override;
    double estimatedHeightForRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) override;
    void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

    // --- The screen's own operations

    // Drops the held list, makes the table show a freshly loaded one, refreshes and scrolls to the top.
    void loadCandidates();
    // Table reloadData, then setVoteButtonState, then updateVoteCount.
    void reloadCandidates();
    // "Next" is enabled exactly when at least one candidate is selected.
    void setVoteButtonState();
    // The header: "%@\n%@ (Round %d)\n%d of %d selected".
    void updateVoteCount();
    // Action of "Next": on at once when the allowance is filled, else the "Confirm Selection" question.
    void nextClicked();
    // Pushes the confirmation screen and hands it a fresh ballot; `messageShown` tells it whether the
    // partial-ballot question was already answered Yes here.
    void confirmSelection(bool messageShown);
    // Action of "Logout" (the sender is ignored): asks first when something is selected, else deletes the
    // ballot and goes back to the login screen.
    void handleBack(void* sender = nullptr);

    // --- Properties

    // The voting session record read at login (committee, round, allowance). May be absent before the
    // login screen sets it; then the header and allowance read as the record's defaults.
    const std::shared_ptr<VotingSessionData>& votingSessionData() const { return m_votingSessionData; }
    void setVotingSessionData(std::shared_ptr<VotingSessionData> data) { m_votingSessionData = std::move(data); }
    void setVotingSessionData(const VotingSessionData& data) {
        m_votingSessionData = std::make_shared<VotingSessionData>(data);
    }
    // The candidates with the selection; created (loaded, allowance set) on first use.
    const std::shared_ptr<CandidateList>& candidateList();
    // Setting a list (or nothing) also takes the old one away from the table, so it never shows a dropped list.
    void setCandidateList(std::shared_ptr<CandidateList> list);
    // The confirmation screen, created with this screen's session on first use and kept.
    const std::shared_ptr<CandidateConfirmationViewController>& candidateConfirmationViewController();

    // Watches for a ballot left alone while the screen is on top: warns, then logs out.
    IdleBallotWatch& idleWatch() { return *m_idleWatch; }

    // Outlets (from the layout).
    TableViewWidget* tableView();
    QLabel* voteInformation();
    QPushButton* voteButton();

    static constexpr const char* backgroundImageName = "VotingBackground320x480Faded.png";

private:
    JOVVotingSession* votingSession() const;
    // Deletes the open ballot and goes back to the login screen.
    void logout();

    std::shared_ptr<VotingSessionData> m_votingSessionData;
    std::shared_ptr<CandidateList> m_candidateList;
    std::shared_ptr<CandidateConfirmationViewController> m_candidateConfirmationViewController;
    std::unique_ptr<IdleBallotWatch> m_idleWatch;
};
