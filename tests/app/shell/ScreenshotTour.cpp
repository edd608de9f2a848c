// Renders every screen of a visit from the real windows, as the client shows them, to PNG files: connecting,
// connection error, login with a refused number, candidates with a selection and the index strip,
// confirmation with omitted votes and the partial-ballot question, vote complete; in an election with
// check-in codes, the code screen, a refused code, and the code voided after three wrong ones; then every voting
// screen at the regular text size (A), the largest (A++) and in high contrast, the idle warning, and the messages
// of an outage (a login and a cast while the server is down). With a second argument it also writes, into that
// Markdown file between its "contrast" markers, the contrast of every text on every one of those screens as
// measured on the painted pixels. Beside each picture it writes what a screen reader finds on that screen through
// AT-SPI (NAME.atspi.txt).
//
//   JOV_TEST_PGENV=<the harness's env file> jov-screenshots <output directory> [<document>]
//
// It runs the application with AppDelegate on the test platform's seams (time advanced by hand, reachability
// scripted, the process exit recorded) against a demo-election database of the test harness's server
// (scripts/screenshots starts one).
#include "CandidateConfirmationViewController.h"
#include "CandidateList.h"
#include "CandidateListViewController.h"
#include "CandidateSubmissionViewController.h"
#include "CheckInCodeViewController.h"
#include "IdleBallotWatch.h"
#include "OfflineViewController.h"
#include "RunningClient.h"
#include "Screen.h"
#include "TableViewWidget.h"
#include "Velto4DigitPinPad.h"
#include "VeltoLogger.h"
#include "VoterReadability.h"

#include <spdlog/logger.h>

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

QString g_directory;
bool g_ok = true;

// The texts measured on one screen in one look.
struct ScreenTexts {
    std::string look;
    std::string screen;
    std::vector<voter::MeasuredText> texts;
};
std::vector<ScreenTexts> g_measured;

void measure(const std::string& look, const std::string& screen) {
    QApplication::processEvents();
    g_measured.push_back({look, screen, voter::measureEveryText(Screen::mainScreen().hostWidget())});
}

// The AT-SPI role names the Linux bridge gives the roles our screens use.
QString atspiRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Client:
        return QStringLiteral("filler");
    case QAccessible::StaticText:
        return QStringLiteral("label");
    case QAccessible::PushButton:
        return QStringLiteral("push button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::AlertMessage:
        return QStringLiteral("alert");
    case QAccessible::Notification:
        return QStringLiteral("notification");
    case QAccessible::Window:
        return QStringLiteral("frame");
    case QAccessible::ScrollBar:
        return QStringLiteral("scroll bar");
    case QAccessible::Graphic:
        return QStringLiteral("image");
    case QAccessible::ProgressBar:
        return QStringLiteral("progress bar");
    default:
        return QStringLiteral("role 0x%1").arg(static_cast<int>(role), 0, 16);
    }
}

// One line per object a screen reader meets (showing, as the bridge computes it: neither invisible nor out of
// view), indented by depth: role, "name", (description), the states it tells, the actions it offers.
void describeAccessible(QAccessibleInterface* face, int depth, QTextStream& out) {
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child == nullptr || child->state().invisible || child->state().offscreen) {
            continue;
        }
        const QAccessible::State state = child->state();
        QStringList states;
        if (state.checked) {
            states << QStringLiteral("checked");
        } else if (child->role() == QAccessible::CheckBox) {
            states << QStringLiteral("not checked");
        }
        if (state.selected) {
            states << QStringLiteral("selected");
        }
        if (state.focused) {
            states << QStringLiteral("focused");
        }
        if (state.disabled) {
            states << QStringLiteral("insensitive");
        }
        QStringList actions;
        if (QAccessibleActionInterface* action = child->actionInterface()) {
            actions = action->actionNames();
        }
        out << QString(depth * 2, QLatin1Char(' ')) << '[' << atspiRole(child->role()) << ']';
        const QString name = child->text(QAccessible::Name);
        const QString description = child->text(QAccessible::Description);
        if (!name.isEmpty()) {
            out << " \"" << QString(name).replace(QLatin1Char('\n'), QStringLiteral(" / ")) << '"';
        }
        if (!description.isEmpty()) {
            out << " (" << QString(description).replace(QLatin1Char('\n'), QStringLiteral(" / ")) << ')';
        }
        if (!states.isEmpty()) {
            out << ' ' << states.join(QStringLiteral(", "));
        }
        if (!actions.isEmpty()) {
            out << " - actions: " << actions.join(QStringLiteral(", "));
        }
        out << '\n';
        describeAccessible(child, depth + 1, out);
    }
}

// The tree a screen reader reads of the screen, beside its picture (NAME.png -> NAME.atspi.txt).
bool dumpAccessibleTree(const QString& picture) {
    QString path = picture;
    path.replace(QRegularExpression(QStringLiteral("\\.png$")), QStringLiteral(".atspi.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        return false;
    }
    QTextStream out(&file);
    out << "# What a screen reader finds on this screen through AT-SPI (objects showing), written by the\n"
           "# screenshot tour: [role] \"name\" (description) states - actions\n";
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(Screen::mainScreen().hostWidget());
    out << '[' << atspiRole(root->role()) << "] \"" << root->text(QAccessible::Name) << "\"\n";
    describeAccessible(root, 1, out);
    return out.status() == QTextStream::Ok;
}

void save(const char* name) {
    QApplication::processEvents();
    const QString path = QDir(g_directory).filePath(QString::fromLatin1(name));
    const bool saved = Screen::mainScreen().hostWidget()->grab().save(path) && dumpAccessibleTree(path);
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
            // The voter's next tap comes a moment later, not in the instant the input shield drops.
            InputShield::stopDroppingStrayInput();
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
    client.launch();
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

// The tests' copy of the demo election also offers a candidate without a name; the demo does not, and the
// screenshots show the demo.
void asInTheDemo(TestDatabase& db) {
    const std::string nameless = "(SELECT id FROM public.fmindividual WHERE firstname IS NULL AND lastname IS NULL)";
    db.superQuery("DELETE FROM vote.candidate_tally WHERE candidate_id IN " + nameless);
    db.superQuery("DELETE FROM vote.candidate WHERE individual_id IN " + nameless);
}

void tour() {
    TestDatabase db(true);
    asInTheDemo(db);

    // The network does not answer: connecting, then after the 30th check the error screen.
    {
        RunningClient client(db);
        client.platform().reachability().setFallback(false);
        client.launch();
        save("connecting.png");
        client.platform().runLoop().advance(29.0);
        check(client.topAs<OfflineViewController>() != nullptr, "no error screen");
        save("connection-error.png");
    }

    RunningClient client(db);
    client.launch();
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

// One visit in one look, chosen on the login screen's control: login, candidates, the partial-ballot question,
// confirmation, vote complete.
void visitInLook(TestDatabase& db, const char* look, const char* control, bool highContrast,
                 const std::string& fileNumber) {
    RunningClient client(db);
    client.launch();
    auto login = client.topAs<VotingLoginController>();
    check(login != nullptr, "no login screen");
    if (control != nullptr) {
        login->outlet<QPushButton>(control)->click();
    }
    if (highContrast) {
        login->outlet<QPushButton>("highContrastButton")->click();
    }
    const auto shot = [&](const std::string& screen) {
        save((screen + "-" + look + ".png").c_str());
        measure(look, screen);
    };
    shot("login");
    client.logIn(fileNumber);
    auto candidates = client.topAs<CandidateListViewController>();
    check(candidates != nullptr, "no candidate screen");
    const auto rows = namedRows(candidates->tableView());
    for (std::size_t i : {0u, 2u, 3u}) {
        tapRow(candidates->tableView(), rows.at(i));
    }
    candidates->tableView()->scrollRectToVisible(QRect(0, 0, 1, 1), false);
    shot("candidates");
    client.navigation().navigationBar().rightButton()->click();
    shot("question");
    answer("Yes");
    auto confirmation = client.topAs<CandidateConfirmationViewController>();
    check(confirmation != nullptr, "no confirmation screen");
    shot("confirmation");
    confirmation->castButton()->click();
    check(client.topAs<CandidateSubmissionViewController>() != nullptr, "no vote complete screen");
    shot("vote-complete");
}

// A ballot left alone, and the messages of an outage: a login and a cast while the server is down.
void idleAndOutage(TestDatabase& db) {
    RunningClient client(db);
    client.launch();
    client.logIn("1010");
    auto candidates = client.topAs<CandidateListViewController>();
    check(candidates != nullptr, "no candidate screen");
    const auto rows = namedRows(candidates->tableView());
    tapRow(candidates->tableView(), rows.at(1));
    client.platform().runLoop().advance(candidates->idleWatch().warningSeconds() + 5.0);
    check(AlertPresenter::shared().visibleAlert() != nullptr, "no idle warning");
    save("idle-warning.png");
    measure("A", "idle warning");
    answer(IdleBallotWatch::continueButtonTitle);

    for (std::size_t i : {2u, 3u, 4u, 5u}) {
        tapRow(candidates->tableView(), rows.at(i));
    }
    auto confirmation = client.topAs<CandidateConfirmationViewController>();
    check(confirmation != nullptr, "no confirmation screen");
    {
        ServerStopped stopped;
        confirmation->castButton()->click();
        save("outage-cast-disconnected.png");
        measure("A", "outage: cast, connection lost");
        answer("OK");
        save("outage-cast-unconfirmed.png");
        measure("A", "outage: cast, vote not confirmed");
        answer("OK");
        client.logIn("1011");
        save("outage-login.png");
        measure("A", "outage: login");
        answer("OK");
    }
}

// Replaces the part of the document between "<!-- contrast:begin -->" and "<!-- contrast:end -->".
void writeContrastTable(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly | QIODevice::Text), "cannot read the document");
    const QString document = QString::fromUtf8(file.readAll());
    file.close();
    const QString begin = QStringLiteral("<!-- contrast:begin -->");
    const QString end = QStringLiteral("<!-- contrast:end -->");
    const auto from = document.indexOf(begin);
    const auto to = document.indexOf(end);
    check(from >= 0 && to > from, "the document lacks the contrast markers");
    QString table = QStringLiteral("\n| look | screen | text | contrast |\n|---|---|---|---|\n");
    double lowest = 21.0;
    for (const auto& screen : g_measured) {
        for (const auto& text : screen.texts) {
            QString shown = QString::fromStdString(text.text).replace(QLatin1Char('|'), QStringLiteral("\\|"));
            if (shown.size() > 60) {
                shown = shown.left(57) + QStringLiteral("...");
            }
            table += QStringLiteral("| %1 | %2 | %3 | %4:1 |\n")
                         .arg(QString::fromStdString(screen.look), QString::fromStdString(screen.screen), shown)
                         .arg(text.contrast, 0, 'f', 1);
            lowest = std::min(lowest, text.contrast);
        }
    }
    table += QStringLiteral("\nLowest: %1:1.\n").arg(lowest, 0, 'f', 1);
    check(file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate), "cannot write the document");
    file.write((document.left(from + begin.size()) + table + document.mid(to)).toUtf8());
    std::printf("wrote %s (lowest contrast %.1f:1)\n", path.toLocal8Bit().constData(), lowest);
}

void looks() {
    TestDatabase db(true);
    asInTheDemo(db);
    visitInLook(db, "A", nullptr, false, "1005");
    visitInLook(db, "A++", "textSizeLargest", false, "1006");
    visitInLook(db, "high-contrast", nullptr, true, "1007");
    idleAndOutage(db);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "Usage: jov-screenshots <output directory> [<document>]\n");
        return 2;
    }
    QApplication application(argc, argv);
    // The client's log (every statement) is not what this tool is for.
    VeltoLogger::logger()->sinks().clear();
    g_directory = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_directory);
    tour();
    checkInTour();
    looks();
    if (argc == 3) {
        writeContrastTable(QString::fromLocal8Bit(argv[2]));
    }
    return g_ok ? 0 : 1;
}
