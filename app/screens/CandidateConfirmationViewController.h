#pragma once

#include "AlertViewDelegate.h"
#include "Color.h"
#include "TableViewDelegate.h"
#include "VeltoViewController.h"

#include <memory>

class CandidateList;
class CandidateSubmissionViewController;
class IdleBallotWatch;
class JOVVotingSession;
class LayoutConstraint;
class QLabel;
class QPushButton;
class QWidget;
class TableViewWidget;

// The ballot confirmation screen: the candidates on the minister's ballot, a delete button that takes the
// tapped candidate off it (and unticks it on the selection screen), an indicator of omitted votes that leads
// back to select more, and the cast button. An accepted ballot leads to the vote complete screen; a refused
// one is reported, its ballot deleted, and the client returns to the login screen.
//
// The selection screen pushes it, then sets messageShown and hands it a fresh ballot (setSelectedCandidates).
class CandidateConfirmationViewController : public VeltoViewController,
                                            public TableViewDelegate,
                                            public AlertViewDelegate {
public:
    explicit CandidateConfirmationViewController(const Construction& construction);
    ~CandidateConfirmationViewController() override;

    // --- Platform callbacks
    void setupController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) override;
    void didSelectRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) override;
    double estimatedHeightForRowAtIndexPath(TableViewWidget& tableView, IndexPath indexPath) override;
    void clickedButtonAtIndex(AlertView& alertView, int buttonIndex) override;

    // --- The screen's own operations

    // Shows the omitted-votes indicator while votes are left unused (hides it on a full ballot) and places
    // the table between the indicator's band and the buttons.
    void setOmittedButton();
    // The delete button is enabled (white on red) exactly while a row is selected, else disabled (light grey
    // on dark grey).
    void setDeleteButtonState();
    // Action of the delete button: takes the selected candidate off the ballot; back to the selection screen
    // when the ballot is empty.
    void deleteCandidateClicked();
    // Action of the omitted-votes button: back to the selection screen.
    void omittedButton();
    // Action of the cast button: casts at once when the ballot is full or the partial-ballot question was
    // answered already, else asks "Confirm Selection".
    void submitVote();
    // Sends the ballot; on success the vote complete screen, on refusal "Error", the ballot deleted and back
    // to the login screen.
    void submitBallot();

    // --- Properties

    // The ballot (a confirmation list); setting it refreshes the indicator, the table and the delete button.
    const std::shared_ptr<CandidateList>& selectedCandidates() const { return m_selectedCandidates; }
    void setSelectedCandidates(std::shared_ptr<CandidateList> ballot);
    // Whether the minister already answered Yes to the partial-ballot question on the selection screen.
    bool messageShown() const { return m_messageShown; }
    void setMessageShown(bool messageShown) { m_messageShown = messageShown; }
    // The vote complete screen, created (which closes the connection and starts its exit timer) on first use.
    const std::shared_ptr<CandidateSubmissionViewController>& candidateSubmissionViewController();

    // Watches for a ballot left alone while the screen is on top: warns, then deletes the ballot and goes back
    // to the login screen.
    IdleBallotWatch& idleWatch() { return *m_idleWatch; }

    // Outlets (from the layout).
    TableViewWidget* tableView();
    QPushButton* deleteButton();
    QPushButton* castButton();
    QPushButton* Button_Omitted();
    QLabel* Label_Omitted();
    QLabel* Label_Select();
    QLabel* Dark_Line();
    QWidget* topView();
    // Holds topView at its height while the indicator shows; inactive while it is hidden. Made at view load.
    LayoutConstraint* topViewHeightConstraint() const { return m_topViewHeightConstraint.get(); }

    // The enabled delete button's colour in high contrast (white title, 10:1).
    static constexpr Color highContrastDeleteColor = {139, 0, 0, 255};
    // The cast button's colour (white title): the navigation bar's teal, 8.5:1 against white.
    static constexpr Color castButtonColor = {0, 85, 96, 255};
    // The title over the server's words when every shard of its counters stayed taken: the ballot is kept.
    static constexpr const char* busyTitle = "Please Cast Again";
    // What the voter is told when the submission got no answer at all (the connection was lost, or the
    // statement failed): the vote may have been recorded before the answer was lost, and only a new login
    // can tell, since the server then says "already voted".
    static constexpr const char* unconfirmedVoteTitle = "Vote Not Confirmed";
    static constexpr const char* unconfirmedVoteMessage =
        "The voting server did not answer, so this device cannot tell whether your vote was recorded.\n\n"
        "Please log in again with your file number. If your vote was recorded, you will be told that you "
        "have already voted; if it was not, you can vote.";

private:
    JOVVotingSession* votingSession() const;
    // The idle watch's end: the ballot deleted and the login screen shown.
    void releaseIdleBallot();
    void styleLayout();
    void scaleBand();
    void placeTable();

    std::shared_ptr<CandidateList> m_selectedCandidates;
    bool m_messageShown = false;
    std::shared_ptr<CandidateSubmissionViewController> m_candidateSubmissionViewController;
    std::unique_ptr<LayoutConstraint> m_topViewHeightConstraint;
    std::unique_ptr<IdleBallotWatch> m_idleWatch;
};
