#pragma once

// What the three candidate screens' tests share: a demo election in the test's own database, the session,
// a minister logged in through the domain (so a real ballot is open), a window with a navigation stack whose
// root is the login screen, every platform seam replaced, and helpers that tap real widgets and read
// what the voter sees.

#include "AlertPresenter.h"
#include "AlertView.h"
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "InputShield.h"
#include "JOVVotingSession.h"
#include "Label.h"
#include "LogCapture.h"
#include "Minister.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "PgTestCluster.h"
#include "QtColor.h"
#include "Screen.h"
#include "TableViewWidget.h"
#include "TestPlatform.h"
#include "TextDrawing.h"
#include "VeltoViewController.h"
#include "VoterTaps.h"
#include "VotingDevices.h"
#include "VotingLoginController.h"
#include "Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace screens_test {

using voter::tapRow;

// WCAG relative luminance and contrast ratio.
inline double luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
inline double contrast(Color a, Color b) {
    return contrast(toQColor(a), toQColor(b));
}

// The lowest contrast of `text` against any pixel of the image (what lies behind a text, painted without it).
inline double worstContrastAgainst(const QColor& text, const QImage& behind) {
    double worst = 21.0;
    for (int y = 0; y < behind.height(); ++y) {
        for (int x = 0; x < behind.width(); ++x) {
            worst = std::min(worst, contrast(text, behind.pixelColor(x, y)));
        }
    }
    return worst;
}

// Whether a label's text fits its box as the platform lays it out (shrunk if the label may shrink): nothing
// truncated or clipped, every line within the height; and, when expectedLines > 0, in exactly that many lines.
inline bool labelTextFits(const QLabel* label, int expectedLines = 0) {
    const QRect box = Label::textRect(label);
    const auto layout = TextDrawing::layout(label->text(), box, Label::textStyle(label));
    const QFontMetrics metrics(layout.font);
    const auto lines = static_cast<int>(layout.lines.size());
    return layout.fits && (expectedLines <= 0 || lines == expectedLines) &&
           metrics.lineSpacing() * lines <= box.height();
}

class CandidateScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A device with a login role of its own, as officials set devices up: the server honours its deletions
        // (for the shared role it refuses them, since it cannot tell that role's devices apart).
        session = std::make_shared<JOVVotingSession>(sessionSettings());
        ASSERT_TRUE(session->connect()) << session->connectionError().value_or("");
        // The real login screen at the root of the stack, as the application shows it (it also sets up the
        // shared navigation bar: opaque, in the voting tint); the tests log in through the domain.
        login = VeltoViewController::initWithSession<VotingLoginController>(session);
        navigation = std::make_shared<NavigationController>(login);
        window = std::make_unique<Window>(Screen::mainScreen().bounds());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // The voter comes to the device later: the input a new window drops for a moment has long been let through.
        InputShield::stopDroppingStrayInput();
    }
    void TearDown() override { window.reset(); }

    // The session's settings: the device's own, straight to the server. A test may route them elsewhere.
    virtual std::shared_ptr<VeltoPGConnectionSettings> sessionSettings() {
        return deviceSettings(db, addDevice(db, "screens"));
    }

    // --- The database

    std::string superValue(const std::string& sql) const {
        const auto rows = db.superQuery(sql);
        if (rows.empty() || rows.front().empty()) {
            ADD_FAILURE() << "no value from: " << sql;
            return {};
        }
        return rows.front().begin()->second;
    }
    void setAllowance(int allowance) const {
        db.superQuery("UPDATE vote.voting_session SET total_allowed = " + std::to_string(allowance) +
                      " WHERE is_current");
    }
    // A later round of the current session (its ballots need the round's row).
    void setRound(int round) const {
        db.superQuery("INSERT INTO vote.round (session_id, round_number) SELECT id, " + std::to_string(round) +
                      " FROM vote.voting_session WHERE is_current ON CONFLICT DO NOTHING");
        db.superQuery("UPDATE vote.voting_session SET round_number = " + std::to_string(round) + " WHERE is_current");
    }
    std::string ballotID() const { return session->minister()->ballot_ID().value_or(""); }
    // "uncast", "cast", or "none" for the minister's current ballot.
    std::string ballotState() const {
        const auto rows = db.superQuery("SELECT ballot_cast FROM " + storedBallot(ballotID()));
        return rows.empty() ? "none" : rows.front().at("ballot_cast") == "t" ? "cast" : "uncast";
    }
    int votesFor(std::int32_t candidateID) const {
        return std::stoi(superValue("SELECT coalesce(sum(votes), 0) FROM vote.candidate_tally WHERE candidate_id = " +
                                    std::to_string(candidateID)));
    }

    // --- The visit up to the candidate screen, as the login screen runs it

    // Looks the minister up and opens their ballot through the domain, then creates, hands the record to,
    // pushes and loads the candidate screen.
    std::shared_ptr<CandidateListViewController> logInAndShowCandidates(const std::string& fileNumber = "1001") {
        auto minister = session->minister();
        EXPECT_TRUE(minister->lookupMinisterwithPin(fileNumber));
        OptString error;
        EXPECT_TRUE(minister->canVote(error)) << error.value_or("");
        return showCandidates(std::make_shared<VotingSessionData>(session->votingSessionData()));
    }
    std::shared_ptr<CandidateListViewController> showCandidates(std::shared_ptr<VotingSessionData> record) {
        auto screen = VeltoViewController::initWithSession<CandidateListViewController>(session);
        screen->setVotingSessionData(std::move(record));
        navigation->pushViewController(screen, true);
        screen->loadCandidates();
        return screen;
    }

    // --- Reading and tapping what the voter sees

    std::shared_ptr<ViewController> top() const { return navigation->topViewController(); }
    NavigationBar& bar() { return navigation->navigationBar(); }

    // The index paths of a table's rows, in order.
    static std::vector<IndexPath> rowsOf(TableViewWidget* table) {
        std::vector<IndexPath> paths;
        for (int section = 0; section < table->numberOfSections(); ++section) {
            for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
                paths.push_back({section, row});
            }
        }
        return paths;
    }
    // Rows of named candidates (the demo register also holds one without a name).
    static std::vector<IndexPath> namedRowsOf(TableViewWidget* table) {
        std::vector<IndexPath> paths;
        for (IndexPath path : rowsOf(table)) {
            if (!table->cellForRowAtIndexPath(path)->text().value_or("").empty()) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    static std::string textOf(TableViewWidget* table, IndexPath path) {
        return table->cellForRowAtIndexPath(path)->text().value_or("");
    }
    // Whether the row shows the check image.
    static bool isTicked(TableViewWidget* table, IndexPath path) {
        return table->cellForRowAtIndexPath(path)->imageName() == std::optional<std::string>("green_check_thick.png");
    }

    static void tap(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString();
        button->click();
    }
    void tapNext() { tap(bar().rightButton()); }
    void tapLogout() { tap(bar().leftButton()); }

    static std::shared_ptr<AlertView> visibleAlert() { return AlertPresenter::shared().visibleAlert(); }
    // Taps the visible alert's button with that title.
    static void answerAlert(const std::string& buttonTitle) { voter::answerAlert(visibleAlert(), buttonTitle); }

    // Taps the first `count` named candidates; returns their names.
    std::vector<std::string> tick(CandidateListViewController& screen, int count) {
        std::vector<std::string> names;
        const auto rows = namedRowsOf(screen.tableView());
        for (int i = 0; i < count; ++i) {
            names.push_back(textOf(screen.tableView(), rows.at(static_cast<std::size_t>(i))));
            tapRow(screen.tableView(), rows.at(static_cast<std::size_t>(i)));
        }
        return names;
    }

    TestPlatform platform; // first: animations off, manual run loop, recorded exit before any screen exists
    TestDatabase db{/*withDemo=*/true};
    std::shared_ptr<JOVVotingSession> session;
    std::shared_ptr<VotingLoginController> login;
    std::shared_ptr<NavigationController> navigation;
    std::unique_ptr<Window> window;
};

} // namespace screens_test
