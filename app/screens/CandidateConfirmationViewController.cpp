#include "CandidateConfirmationViewController.h"

#include "AlertView.h"
#include "Appearance.h"
#include "Button.h"
#include "CandidateList.h"
#include "CandidateSubmissionViewController.h"
#include "Font.h"
#include "IdleBallotWatch.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "LayoutConstraint.h"
#include "Minister.h"
#include "NavigationController.h"
#include "TableViewWidget.h"
#include "VeltoLogger.h"
#include "VeltoMessagingUtils.h"
#include "View.h"

#include "FormRegistry.h"
#include "ui_CandidateConfirmationViewController.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include <fmt/format.h>

#include <cmath>
#include <functional>

JOV_REGISTER_FORM(CandidateConfirmationViewController);

namespace {
constexpr const char* kConfirmSelectionTitle = "Confirm Selection";

// Calls back whenever the watched view is resized, so the table follows the view's size.
class ResizeWatcher : public QObject {
public:
    ResizeWatcher(QObject* parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            m_onResize();
        }
        return false;
    }

private:
    std::function<void()> m_onResize;
};

int frameHeight(const QWidget* view) {
    return view != nullptr ? view->height() : 0;
}
} // namespace

CandidateConfirmationViewController::CandidateConfirmationViewController(const Construction& construction)
    : VeltoViewController(construction) {}

CandidateConfirmationViewController::~CandidateConfirmationViewController() {
    // The table keeps plain pointers to the ballot and to this screen.
    if (isViewLoaded()) {
        if (auto* table = tableView()) {
            table->setDataSource(nullptr);
            table->setDelegate(nullptr);
        }
    }
}

void CandidateConfirmationViewController::setupController() {
    VeltoViewController::setupController();
    setTitle(std::string("Confirm Ballot"));
    m_idleWatch = std::make_unique<IdleBallotWatch>([this] { releaseIdleBallot(); }, this);
}

void CandidateConfirmationViewController::viewDidLoad() {
    VeltoViewController::viewDidLoad();
    // The bar is shared by the whole stack: it stays opaque for the screens after this one too.
    if (NavigationController* navigation = navigationController()) {
        navigation->navigationBar().setTranslucent(false);
    }
    for (QPushButton* button : {deleteButton(), castButton()}) {
        Button::setTitleNumberOfLines(button, 1);
        Button::setTitleAdjustsFontSizeToFitWidth(button, true);
        Button::setTitleLineBreakMode(button, LineBreakMode::Clipping);
    }
    styleLayout();
    // The layout's connections: the actions of the three buttons and the switchable height of the band.
    QObject::connect(deleteButton(), &QPushButton::clicked, view(), [this] { deleteCandidateClicked(); });
    QObject::connect(castButton(), &QPushButton::clicked, view(), [this] { submitVote(); });
    QObject::connect(Button_Omitted(), &QPushButton::clicked, view(), [this] { omittedButton(); });
    m_topViewHeightConstraint = std::make_unique<LayoutConstraint>(topView(), LayoutConstraint::Attribute::Height,
                                                                   frameHeight(Button_Omitted()));
    view()->installEventFilter(new ResizeWatcher(view(), [this] { placeTable(); }));
}

void CandidateConfirmationViewController::styleLayout() {
    // The layout's looks. The indicator's count is grey (set with its text); grey reads best on black, so the
    // band is black, with the prompt in white under it. The band's labels let taps through to its button.
    View::setBackgroundColor(view(), Color::blackColor());
    View::setBackgroundColor(Button_Omitted(), Color::blackColor());
    View::setBackgroundColor(Dark_Line(), Color::darkGrayColor());
    scaleBand();
    Label::setFont(Label_Omitted(), Font::boldSystemFontOfSize(18.0));
    Label::setAdjustsFontSizeToFitWidth(Label_Omitted(), true);
    Label::setFont(Label_Select(), Font::systemFontOfSize(15.0));
    Label::setTextColor(Label_Select(), Color::whiteColor());
    Label::setAdjustsFontSizeToFitWidth(Label_Select(), true);
    // Under the band, seen while the band is hidden (a full ballot): a heading instead of an empty strip.
    if (auto* heading = outlet<QLabel>("ballotHeading")) {
        Label::setFont(heading, Font::boldSystemFontOfSize(18.0));
        Label::setTextColor(heading, Color::whiteColor());
        Label::setAdjustsFontSizeToFitWidth(heading, true);
        heading->setAlignment(Qt::AlignCenter);
        heading->lower();
    }
    for (QWidget* overlay : {static_cast<QWidget*>(Label_Omitted()), static_cast<QWidget*>(Label_Select()),
                             static_cast<QWidget*>(Dark_Line())}) {
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    for (QPushButton* button : {deleteButton(), castButton()}) {
        Button::setTitle(button, button->text().toStdString(), ControlState::Normal);
        Button::setTitleFont(button, Font::boldSystemFontOfSize(18.0));
    }
    Button::setTitleColor(castButton(), Color::whiteColor(), ControlState::Normal);
    View::setBackgroundColor(castButton(), castButtonColor);
}

void CandidateConfirmationViewController::scaleBand() {
    // The band and its two lines grow with the visit's text size (the layout holds them at the regular size),
    // and so do the buttons under the ballot.
    const double scale = Appearance::current().textScale();
    const auto scaled = [scale](int points) { return static_cast<int>(std::lround(points * scale)); };
    const QRect omitted = Label_Omitted()->geometry();
    const QRect select = Label_Select()->geometry();
    const QRect line = Dark_Line()->geometry();
    const int band = scaled(Button_Omitted()->height());
    // The band's height is the button's: the height constraint made at view load holds it.
    Button_Omitted()->setGeometry(0, 0, view()->width(), band);
    Label_Omitted()->setGeometry(omitted.x(), scaled(omitted.y()), omitted.width(), scaled(omitted.height()));
    Label_Select()->setGeometry(select.x(), scaled(select.y()), select.width(), scaled(select.height()));
    Dark_Line()->setGeometry(line.x(), band - line.height(), line.width(), line.height());
    if (auto* heading = outlet<QLabel>("ballotHeading")) {
        heading->setGeometry(heading->x(), heading->y(), heading->width(), band);
    }
    for (QPushButton* button : {deleteButton(), castButton()}) {
        button->setMinimumHeight(scaled(button->minimumHeight()));
        button->setMaximumHeight(scaled(button->maximumHeight()));
    }
}

void CandidateConfirmationViewController::viewWillAppear(bool animated) {
    VeltoViewController::viewWillAppear(animated);
    tableView()->setDelegate(this);
    Button::setEnabled(deleteButton(), false);
    navigationItem().setHidesBackButton(true);
    setOmittedButton();
}

void CandidateConfirmationViewController::viewDidAppear(bool animated) {
    VeltoViewController::viewDidAppear(animated);
    m_idleWatch->start();
}

void CandidateConfirmationViewController::viewWillDisappear(bool animated) {
    VeltoViewController::viewWillDisappear(animated);
    m_idleWatch->stop();
}

void CandidateConfirmationViewController::releaseIdleBallot() {
    // As a logout does: the outcome of the deletion is not examined, the minister is gone either way.
    if (JOVVotingSession* voting = votingSession()) {
        voting->minister()->deleteBallot();
    }
    if (NavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}

void CandidateConfirmationViewController::viewDidUnload() {
    // The outlets go with the view; the constraint names one of them.
    m_topViewHeightConstraint.reset();
    VeltoViewController::viewDidUnload();
}

bool CandidateConfirmationViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) {
    return orientation == InterfaceOrientation::Portrait;
}

TableViewWidget* CandidateConfirmationViewController::tableView() {
    return outlet<TableViewWidget>("tableView");
}
QPushButton* CandidateConfirmationViewController::deleteButton() {
    return outlet<QPushButton>("deleteButton");
}
QPushButton* CandidateConfirmationViewController::castButton() {
    return outlet<QPushButton>("castButton");
}
QPushButton* CandidateConfirmationViewController::Button_Omitted() {
    return outlet<QPushButton>("Button_Omitted");
}
QLabel* CandidateConfirmationViewController::Label_Omitted() {
    return outlet<QLabel>("Label_Omitted");
}
QLabel* CandidateConfirmationViewController::Label_Select() {
    return outlet<QLabel>("Label_Select");
}
QLabel* CandidateConfirmationViewController::Dark_Line() {
    return outlet<QLabel>("Dark_Line");
}
QWidget* CandidateConfirmationViewController::topView() {
    return outlet<QWidget>("topView");
}

JOVVotingSession* CandidateConfirmationViewController::votingSession() const {
    return dynamic_cast<JOVVotingSession*>(session().get());
}

const std::shared_ptr<CandidateSubmissionViewController>&
CandidateConfirmationViewController::candidateSubmissionViewController() {
    if (!m_candidateSubmissionViewController) {
        m_candidateSubmissionViewController =
            VeltoViewController::initWithSession<CandidateSubmissionViewController>(session());
    }
    return m_candidateSubmissionViewController;
}

void CandidateConfirmationViewController::setSelectedCandidates(std::shared_ptr<CandidateList> ballot) {
    // The table still points at the previous ballot until it is given the new one.
    const std::shared_ptr<CandidateList> previous = std::move(m_selectedCandidates);
    m_selectedCandidates = std::move(ballot);
    setOmittedButton();
    tableView()->setDataSource(m_selectedCandidates.get());
    tableView()->reloadData();
    setDeleteButtonState();
}

void CandidateConfirmationViewController::setOmittedButton() {
    // Before the first ballot arrives (the push comes first) there is nothing to count.
    if (m_selectedCandidates) {
        QWidget* indicator[] = {Button_Omitted(), Dark_Line(), Label_Omitted(), Label_Select()};
        if (m_selectedCandidates->maxCandidatesReached()) {
            for (QWidget* view : indicator) {
                view->setHidden(true);
            }
            if (m_topViewHeightConstraint) {
                m_topViewHeightConstraint->setActive(false);
            }
        } else {
            for (QWidget* view : indicator) {
                view->setHidden(false);
            }
            const std::int32_t omitted =
                m_selectedCandidates->maxCandidatesAllowed() - m_selectedCandidates->rowCount();
            VeltoLogger::log(fmt::format("{} omitted votes", omitted));
            Label::setText(Label_Omitted(), fmt::format("{} omitted vote(s)", omitted));
            // Grey reads at 5:1 on the black band; high contrast asks for 7:1, so white.
            Label::setTextColor(Label_Omitted(),
                                Appearance::current().isHighContrast() ? Color::whiteColor() : Color::grayColor());
            if (m_topViewHeightConstraint) {
                m_topViewHeightConstraint->setActive(true);
            }
        }
        // To a screen reader the ballot says what it holds and, like the band, what is left unused.
        const std::int32_t rows = m_selectedCandidates->rowCount();
        const std::int32_t unused = m_selectedCandidates->maxCandidatesAllowed() - rows;
        std::string name = fmt::format("Ballot, {} {}", rows, rows == 1 ? "candidate" : "candidates");
        if (!m_selectedCandidates->maxCandidatesReached()) {
            name += fmt::format(", {} omitted {}", unused, unused == 1 ? "vote" : "votes");
        }
        tableView()->setAccessibleName(QString::fromStdString(name));
    }
    placeTable();
}

void CandidateConfirmationViewController::placeTable() {
    // Below the indicator's band (its button's height counts even while hidden), above the buttons.
    const int bandHeight = frameHeight(Button_Omitted());
    tableView()->setGeometry(0, bandHeight, view()->width(),
                             view()->height() - frameHeight(deleteButton()) - bandHeight);
}

void CandidateConfirmationViewController::setDeleteButtonState() {
    QPushButton* button = deleteButton();
    const bool rowSelected = tableView()->indexPathForSelectedRow().has_value();
    Button::setEnabled(button, rowSelected);
    // High contrast: white on a dark red (10:1) and light grey on black (9:1) instead of 4:1 and 3:1.
    const bool highContrast = Appearance::current().isHighContrast();
    if (rowSelected) {
        Button::setTitleColor(button, Color::whiteColor(), ControlState::Normal);
        View::setBackgroundColor(button, highContrast ? highContrastDeleteColor : Color::redColor());
    } else {
        Button::setTitleColor(button, Color::lightGrayColor(), ControlState::Normal);
        View::setBackgroundColor(button, highContrast ? Color::blackColor() : Color::darkGrayColor());
    }
}

void CandidateConfirmationViewController::didSelectRowAtIndexPath(TableViewWidget& table, IndexPath indexPath) {
    const std::shared_ptr<TableViewCell> cell = table.cellForRowAtIndexPath(indexPath);
    if (cell && cell->isSelected()) {
        Button::setEnabled(deleteButton(), true);
    }
    setDeleteButtonState();
}

double CandidateConfirmationViewController::estimatedHeightForRowAtIndexPath(TableViewWidget&, IndexPath) {
    return TableViewAutomaticDimension;
}

void CandidateConfirmationViewController::deleteCandidateClicked() {
    const std::optional<IndexPath> selected = tableView()->indexPathForSelectedRow();
    if (!selected || !m_selectedCandidates) {
        return; // the button is disabled without a selected row
    }
    // The keys go to the ballot, not on to "Cast Ballot": the button is disabled once its row has gone, and Qt
    // would hand the focus to the next control, where a second Space would cast without any question.
    if (deleteButton()->hasFocus()) {
        tableView()->setFocus(Qt::OtherFocusReason);
    }
    m_selectedCandidates->removeCandidateFromConfirmationListWithIndexPath(*selected);
    if (m_selectedCandidates->rowCount() > 0) {
        tableView()->reloadData();
        setOmittedButton();
        setDeleteButtonState();
    } else if (NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void CandidateConfirmationViewController::omittedButton() {
    if (NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void CandidateConfirmationViewController::submitVote() {
    if (!m_selectedCandidates) {
        return;
    }
    if (m_selectedCandidates->maxCandidatesReached() || m_messageShown) {
        submitBallot();
        return;
    }
    const std::string message =
        fmt::format("You have only used {} of your {} votes. Do you want to continue with a partial ballot?",
                    m_selectedCandidates->selectionCount(), m_selectedCandidates->maxCandidatesAllowed());
    AlertView::initWithTitle(std::string(kConfirmSelectionTitle), message, this, std::string("No"), {"Yes"})->show();
}

void CandidateConfirmationViewController::clickedButtonAtIndex(AlertView& alertView, int buttonIndex) {
    if (alertView.title() != std::optional<std::string>(kConfirmSelectionTitle)) {
        return;
    }
    if (alertView.buttonTitleAtIndex(buttonIndex) == std::optional<std::string>("Yes")) {
        submitBallot();
    } else if (NavigationController* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void CandidateConfirmationViewController::submitBallot() {
    JOVVotingSession* voting = votingSession();
    OptString error;
    // The time the server takes to answer is not the voter's absence.
    m_idleWatch->setSubmitting(true);
    const bool accepted = voting != nullptr && voting->minister()->submitVoteForCandidates(m_selectedCandidates, error);
    m_idleWatch->setSubmitting(false);
    if (accepted) {
        VeltoLogger::log("Submission Success");
        const auto& complete = candidateSubmissionViewController();
        if (NavigationController* navigation = navigationController()) {
            navigation->pushViewController(complete, true);
        }
        return;
    }
    if (error && !error->empty()) {
        VeltoMessagingUtils::displayErrorMessage(error, std::string("Error"));
    } else {
        // No word from the server: calling that a failure could be untrue.
        VeltoMessagingUtils::displayErrorMessage(std::string(unconfirmedVoteMessage),
                                                 std::string(unconfirmedVoteTitle));
    }
    VeltoLogger::debug(fmt::format("Voting Failed. {}", error.value_or("")));
    // Not checked: when the session has just disconnected itself the deletion is refused, and the
    // minister goes back to the login screen all the same.
    if (voting != nullptr) {
        voting->minister()->deleteBallot();
    }
    if (NavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(true);
    }
}
