#include "CandidateListViewController.h"

#include "Accessibility.h"
#include "AlertView.h"
#include "Appearance.h"
#include "BarButtonItem.h"
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "Font.h"
#include "IdleBallotWatch.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "Minister.h"
#include "NavigationController.h"
#include "TableViewWidget.h"
#include "View.h"

#include "FormRegistry.h"
#include "ui_CandidateListViewController.h"

#include <QLabel>
#include <QPushButton>

#include <fmt/format.h>

#include <cmath>

JOV_REGISTER_FORM(CandidateListViewController);

namespace {
constexpr const char* kConfirmSelectionTitle = "Confirm Selection";
constexpr const char* kConfirmLogoutTitle = "Confirm Logout";
constexpr const char* kYes = "Yes";
constexpr const char* kNo = "No";
// The header label's lines: as many as its height holds.
constexpr int kHeaderLines = 0;
// The header label's height at the regular text size (three lines of 16 points).
constexpr int kHeaderHeight = 66;
} // namespace

CandidateListViewController::CandidateListViewController(const Construction& construction)
    : VeltoViewController(construction) {}

CandidateListViewController::~CandidateListViewController() {
    // The table keeps a plain pointer to the list; make sure it never outlives it.
    if (isViewLoaded()) {
        if (auto* table = tableView()) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
}

void CandidateListViewController::setupController() {
    VeltoViewController::setupController();
    // High contrast: plain black behind the white header instead of the picture.
    View::setLayerContentsImage(view(), Appearance::current().isHighContrast() ? "" : backgroundImageName);
    // Left alone, the ballot is released exactly as by "Logout", without the question (nobody is there).
    m_idleWatch = std::make_unique<IdleBallotWatch>([this] { logout(); }, this);
}

void CandidateListViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    QLabel* header = voteInformation();
    // The layout's part: white on the dark background picture, as many lines as the label's height holds
    // (three at full size); a line too wide shrinks the text, so a long committee name may wrap onto a
    // fourth line rather than be clipped.
    Label::setFont(header, Font::boldSystemFontOfSize(16.0));
    Label::setTextColor(header, Color::whiteColor());
    Label::setNumberOfLines(header, kHeaderLines);
    Label::setAdjustsFontSizeToFitWidth(header, true);
    Label::setLineBreakMode(header, LineBreakMode::Clipping);
    // Three lines at the visit's text size.
    const int headerHeight = static_cast<int>(std::lround(kHeaderHeight * Appearance::current().textScale()));
    header->setMinimumHeight(headerHeight);
    header->setMaximumHeight(headerHeight);
    // The layout connects the table's delegate to the screen.
    tableView()->setDelegate(this);
    // A screen reader hears the count whenever it changes.
    Accessibility::setRole(header, QAccessible::Notification);
}

void CandidateListViewController::viewWillAppear(bool animated) {
    VeltoViewController::viewWillAppear(animated);
    setTitle(std::string("Candidates"));
    // New items on every appearance; "Next" starts enabled and gets its state in viewDidAppear.
    auto next = BarButtonItem::initWithTitle(std::string("Next"), BarButtonItemStyle::Plain, [this] { nextClicked(); });
    navigationItem().setRightBarButtonItem(std::move(next));
    auto logout =
        BarButtonItem::initWithTitle(std::string("Logout"), BarButtonItemStyle::Plain, [this] { handleBack(nullptr); });
    navigationItem().setLeftBarButtonItem(std::move(logout));
}

void CandidateListViewController::viewDidAppear(bool animated) {
    VeltoViewController::viewDidAppear(animated);
    reloadCandidates();
    m_idleWatch->start();
}

void CandidateListViewController::viewWillDisappear(bool animated) {
    VeltoViewController::viewWillDisappear(animated);
    m_idleWatch->stop();
}

bool CandidateListViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

void CandidateListViewController::setCandidateList(std::shared_ptr<CandidateList> list) {
    if (isViewLoaded() && m_candidateList && tableView()->dataSource() == m_candidateList.get()) {
        tableView()->setDataSource(list.get());
    }
    m_candidateList = std::move(list);
}

const std::shared_ptr<CandidateList>& CandidateListViewController::candidateList() {
    if (!m_candidateList) {
        auto list = VeltoSessionBasedObject::create<CandidateList>(session().get());
        list->loadCandidates();
        list->setMaxCandidatesAllowed(m_votingSessionData ? m_votingSessionData->totalAllowed() : 0);
        m_candidateList = std::move(list);
    }
    return m_candidateList;
}

const std::shared_ptr<CandidateConfirmationViewController>&
CandidateListViewController::candidateConfirmationViewController() {
    if (!m_candidateConfirmationViewController) {
        m_candidateConfirmationViewController =
            VeltoViewController::initWithSession<CandidateConfirmationViewController>(session());
    }
    return m_candidateConfirmationViewController;
}

TableViewWidget* CandidateListViewController::tableView() {
    return outlet<TableViewWidget>("tableView");
}

QLabel* CandidateListViewController::voteInformation() {
    return outlet<QLabel>("voteInformation");
}

QPushButton* CandidateListViewController::voteButton() {
    return outlet<QPushButton>("voteButton");
}

JOVVotingSession* CandidateListViewController::votingSession() const {
    return dynamic_cast<JOVVotingSession*>(session().get());
}

void CandidateListViewController::loadCandidates() {
    setCandidateList(nullptr);
    tableView()->setDataSource(candidateList().get());
    reloadCandidates();
    tableView()->scrollRectToVisible(QRect(0, 0, 1, 1), false);
}

void CandidateListViewController::reloadCandidates() {
    tableView()->reloadData();
    setVoteButtonState();
    updateVoteCount();
}

void CandidateListViewController::setVoteButtonState() {
    const bool anySelected = candidateList()->selectionCount() > 0;
    if (const auto& next = navigationItem().rightBarButtonItem()) {
        next->setEnabled(anySelected);
    }
}

void CandidateListViewController::updateVoteCount() {
    std::string ministerName;
    if (JOVVotingSession* voting = votingSession()) {
        ministerName = voting->minister()->name().value_or("");
    }
    const VotingSessionData record = m_votingSessionData ? *m_votingSessionData : VotingSessionData();
    const auto& list = candidateList();
    Label::setText(voteInformation(), fmt::format("{}\n{} (Round {})\n{} of {} selected", ministerName,
                                                  record.committeeName().value_or(""), record.roundNumber(),
                                                  list->selectionCount(), list->maxCandidatesAllowed()));
    // To a screen reader: the list says how many it holds and how many are chosen; the header is read as its
    // count, the minister and the committee after it, and announced as it changes.
    QLabel* header = voteInformation();
    const QString count =
        QString::fromStdString(fmt::format("{} of {} selected", list->selectionCount(), list->maxCandidatesAllowed()));
    header->setAccessibleDescription(QString::fromStdString(
        fmt::format("{}, {} (Round {})", ministerName, record.committeeName().value_or(""), record.roundNumber())));
    const bool changed = header->accessibleName() != count;
    header->setAccessibleName(count);
    int candidates = 0;
    for (int section = 0; section < tableView()->numberOfSections(); ++section) {
        candidates += tableView()->numberOfRowsInSection(section);
    }
    tableView()->setAccessibleName(QString::fromStdString(fmt::format(
        "{} candidates, {} of {} chosen", candidates, list->selectionCount(), list->maxCandidatesAllowed())));
    if (changed) {
        Accessibility::announce(header);
    }
}

void CandidateListViewController::didSelectRowAtIndexPath(TableViewWidget& table, IndexPath indexPath) {
    const auto& list = candidateList();
    const std::int32_t countBefore = list->selectionCount();
    const std::shared_ptr<TableViewCell> cell = table.cellForRowAtIndexPath(indexPath);
    list->toggleRowSelectionAtIndexPath(indexPath, cell.get());
    // The check image is the selection; the table's own highlight would also stay on a row just unticked.
    table.deselectRowAtIndexPath(indexPath);
    setVoteButtonState();
    updateVoteCount();
    // Only the tap that fills the allowance moves on; a tap refused at the limit changes no count.
    if (list->maxCandidatesReached() && list->selectionCount() != countBefore) {
        nextClicked();
    }
}

double CandidateListViewController::estimatedHeightForRowAtIndexPath(TableViewWidget&, IndexPath) {
    return TableViewAutomaticDimension;
}

void CandidateListViewController::nextClicked() {
    const auto& list = candidateList();
    if (list->maxCandidatesReached()) {
        confirmSelection(false);
        return;
    }
    const std::string message =
        fmt::format("You have only used {} of your {} votes. Do you want to continue with a partial ballot?",
                    list->selectionCount(), list->maxCandidatesAllowed());
    AlertView::initWithTitle(std::string(kConfirmSelectionTitle), message, this, std::string(kNo), {kYes})->show();
}

void CandidateListViewController::confirmSelection(bool messageShown) {
    const auto& confirmation = candidateConfirmationViewController();
    if (NavigationController* navigation = navigationController()) {
        navigation->pushViewController(confirmation, true);
    }
    confirmation->setMessageShown(messageShown);
    confirmation->setSelectedCandidates(candidateList()->selectedCandidates());
}

void CandidateListViewController::handleBack(void* /*sender*/) {
    if (candidateList()->selectionCount() >= 1) {
        AlertView::initWithTitle(std::string(kConfirmLogoutTitle),
                                 std::string("Your candidtate selection will be lost. Do you want to logout?"), this,
                                 std::string(kNo), {kYes})
            ->show();
        return;
    }
    logout();
}

void CandidateListViewController::logout() {
    // The deletion's outcome is not examined: the minister leaves either way.
    if (JOVVotingSession* voting = votingSession()) {
        voting->minister()->deleteBallot();
    }
    if (NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void CandidateListViewController::clickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
    // The questions and answers are told apart by their texts, not by the index.
    const std::string title = alertView.title().value_or("");
    const std::string button = alertView.buttonTitleAtIndex(buttonIndex).value_or("");
    if (button != kYes) {
        return;
    }
    if (title == kConfirmLogoutTitle) {
        logout();
    } else if (title == kConfirmSelectionTitle) {
        confirmSelection(true);
    }
}
