// Renders every screen of a visit from the real windows, as the client shows them, to PNG files: connecting,
// connection error, login with a refused number, candidates with a selection and the index strip,
// confirmation with omitted votes and the partial-ballot question, vote complete; and in an election with
// check-in codes, the code screen, a refused code, and the code voided after three wrong ones.
//
//   JOV_TEST_PGENV=<the harness's env file> jov-screenshots <output directory>
//
// It runs the application with AppDelegate on the test platform's seams (time advanced by hand, reachability
// scripted, the process exit recorded) against a demo-election database of the test harness's server
// (scripts/screenshots starts one).
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "CheckInCodeViewController.h"
#include "OfflineViewController.h"
#include "RunningClient.h"
#include "Screen.h"
#include "TableViewWidget.h"
#include "Velto4DigitPinPad.h"
#include "VeltoLogger.h"

#include <spdlog/logger.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

QString g_directory;
bool g_ok = true;

void save(const char* name) {
    QApplication::processEvents();
    const QString path = QDir(g_directory).filePath(QString::fromLatin1(name));
    const bool saved = Screen::mainScreen().hostWidget()->grab().save(path);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", path.toLocal8Bit().constData());
    g_ok = g_ok && saved;
}

void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "jov-screenshots: %s\n", what);
        std::exit(1);
    }
}

void tapRow(TableViewWidget* table, IndexPath path) {
    QRect rect = table->rectForRowAtIndexPath(path);
    table->scrollRectToVisible(QRect(0, rect.y() + table->contentOffsetY(), 1, rect.height()), false);
    rect = table->rectForRowAtIndexPath(path);
    const QPointF point = QRectF(rect).center();
    QMouseEvent press(QEvent::MouseButtonPress, point, table->viewport()->mapToGlobal(point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, table->viewport()->mapToGlobal(point), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &release);
}

void answer(const std::string& buttonTitle) {
    auto alert = AlertPresenter::shared().visibleAlert();
    check(alert != nullptr, "no alert to answer");
    for (int i = 0; i < alert->numberOfButtons(); ++i) {
        if (alert->buttonTitleAtIndex(i) == buttonTitle) {
            AlertPresenter::shared().button(i)->click();
            return;
        }
    }
    check(false, "the alert lacks the expected button");
}

// The named candidates' rows of a table, in order.
std::vector<IndexPath> namedRows(TableViewWidget* table) {
    std::vector<IndexPath> rows;
    for (int section = 0; section < table->numberOfSections(); ++section) {
        for (int row = 0; row < table->numberOfRowsInSection(section); ++row) {
            if (!table->cellForRowAtIndexPath({section, row})->text().value_or("").empty()) {
                rows.push_back({section, row});
            }
        }
    }
    return rows;
}

// Types the digits on the code screen's pad; with `submit`, taps its submit key too.
void typeCode(CheckInCodeViewController& screen, const std::string& digits, bool submit) {
    for (char digit : digits) {
        screen.pinPad()->findChild<QPushButton*>(QString("key") + digit)->click();
    }
    if (submit) {
        screen.pinPad()->findChild<QPushButton*>(QStringLiteral("keySubmit"))->click();
    }
}

// An election that requires check-in codes, its minister checked in at the desk: the code screen with two
// digits typed, a wrong code refused, and the third wrong one, which voids the code.
void checkInTour() {
    TestDatabase db(true);
    for (const char* step : {"close_voting(1)", "set_check_in(1, true)", "open_voting(1)"}) {
        db.superQuery(std::string("SELECT vote_admin.") + step);
    }
    const std::string code = db.superQuery("SELECT code FROM vote_admin.check_in(1004)").at(0).at("code");
    const std::string wrong = code == "1234" ? "4321" : "1234";

    RunningClient client(db);
    client.application().launch();
    client.logIn("1004");
    auto screen = client.topAs<CheckInCodeViewController>();
    check(screen != nullptr, "no check-in code screen");
    typeCode(*screen, wrong.substr(0, 2), false);
    save("check-in-code.png");
    typeCode(*screen, wrong.substr(2), true);
    save("check-in-code-refused.png");
    typeCode(*screen, wrong, true);
    typeCode(*screen, wrong, true);
    check(AlertPresenter::shared().visibleAlert() != nullptr, "no alert for the voided code");
    save("check-in-see-an-official.png");
}

void tour() {
    TestDatabase db(true);

    // The network does not answer: connecting, then after the 30th check the error screen.
    {
        RunningClient client(db);
        client.platform().reachability().setFallback(false);
        client.application().launch();
        save("connecting.png");
        client.platform().runLoop().advance(29.0);
        check(client.topAs<OfflineViewController>() != nullptr, "no error screen");
        save("connection-error.png");
    }

    RunningClient client(db);
    client.application().launch();
    check(client.topAs<VotingLoginController>() != nullptr, "no login screen");

    // A number nobody has.
    client.logIn("4711");
    save("login-refused.png");

    // A minister with five votes ticks three candidates; the list scrolls to its middle so that the index
    // strip and ticked rows show together.
    client.logIn("1002");
    auto candidates = client.topAs<CandidateListViewController>();
    check(candidates != nullptr, "no candidate screen");
    TableViewWidget* table = candidates->tableView();
    const auto rows = namedRows(table);
    check(rows.size() >= 12, "too few candidates");
    for (std::size_t i : {1u, 3u, 4u}) {
        tapRow(table, rows.at(i));
    }
    table->scrollRectToVisible(QRect(0, 0, 1, 1), false);
    save("candidates.png");

    // Two more fill the ballot, which moves on to the confirmation by itself; taking one off leaves a vote
    // unused, and casting then asks whether a partial ballot is meant.
    for (std::size_t i : {8u, 11u}) {
        tapRow(table, rows.at(i));
    }
    auto confirmation = client.topAs<CandidateConfirmationViewController>();
    check(confirmation != nullptr, "no confirmation screen");
    tapRow(confirmation->tableView(), {0, 2});
    confirmation->deleteButton()->click();
    confirmation->castButton()->click();
    check(AlertPresenter::shared().visibleAlert() != nullptr, "no partial-ballot question");
    save("confirmation-question.png");

    answer("Yes");
    check(client.topAs<CandidateSubmissionViewController>() != nullptr, "no vote complete screen");
    save("vote-complete.png");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: jov-screenshots <output directory>\n");
        return 2;
    }
    QApplication application(argc, argv);
    // The client's log (every statement) is not what this tool is for.
    VeltoLogger::logger()->sinks().clear();
    g_directory = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_directory);
    tour();
    checkInTour();
    return g_ok ? 0 : 1;
}
