// Renders a demonstration of the platform layer to PNG files: a navigation bar over a screen with a label,
// a sectioned table with its index strip and checked rows, and buttons; the same with an alert up; and a
// waiting screen with the large spinner. Usage: jov-platform-screenshots <output directory>
#include "ActivityIndicatorView.h"
#include "AlertPresenter.h"
#include "AlertView.h"
#include "BarButtonItem.h"
#include "Button.h"
#include "Font.h"
#include "Label.h"
#include "NamesDataSource.h"
#include "NavigationController.h"
#include "Screen.h"
#include "TableViewWidget.h"
#include "View.h"
#include "ViewController.h"
#include "Window.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <cstdio>

namespace {

// Used for the bar tint and for the Cast Ballot button's background.
const Color kVotingTint = Color::fromRgbF(0.0, 0.333333, 0.376471);

// The candidate-list-like demonstration screen, built in code.
class DemoScreen : public ViewController {
public:
    // With thirtyFourNames, section 0 is "A" (Abbott, Adams), section 1 is "B" (Baker, Barnes,
    // Bell) and section 2 is "C" (Carter, ...). The checked rows are therefore Adams, Bell and
    // Carter. All 34 names are at least 30, so the index strip shows.
    DemoScreen() {
        source.textPrefix = "Minister ";
        source.detailText = "Finance Committee";
        source.checked = {{0, 1}, {1, 2}, {2, 0}};
    }

    // Constructed before the constructor body runs, so the prefix, detail text and checks above
    // are in place before loadView reloads the table. The table keeps only a pointer to it, so the
    // data source must live as long as the screen does.
    NamesDataSource source{NamesDataSource::thirtyFourNames()};
    // Parented to the view's root widget, which owns it.
    TableViewWidget* table = nullptr;

protected:
    void loadView() override {
        auto* root = new QWidget;
        // The height is 480 - 44 = 436 because main makes the bar opaque, which places screens
        // below it.
        root->resize(320, 436);
        View::setBackgroundPatternImage(root, "VotingBackground320x480Faded.png");

        auto* header = new QLabel(root);
        header->setObjectName("voteInformation");
        header->setGeometry(12, 4, 296, 70);
        header->setAlignment(Qt::AlignCenter);
        Label::setFont(header, Font::boldSystemFontOfSize(17));
        Label::setTextColor(header, Color::whiteColor());
        Label::setNumberOfLines(header, 3);
        Label::setAdjustsFontSizeToFitWidth(header, true);
        Label::setLineBreakMode(header, LineBreakMode::Clipping);
        Label::setText(header, "Minister Jane Doe-Abernathy\nFinance Committee (Round 2)\n3 of 5 selected");

        table = new TableViewWidget(root);
        // The table runs from row 78 to row 372, leaving room for the buttons at 380 to 428 inside
        // the 436-row view.
        table->setGeometry(0, 78, 320, 294);
        table->setDataSource(&source);
        table->reloadData();
        // Selects Bell, which is also one of the checked rows, so the image shows both a selection
        // and a check.
        table->selectRowAtIndexPath({1, 2});

        auto* remove = new QPushButton(root);
        remove->setObjectName("deleteButton");
        remove->setGeometry(8, 380, 148, 48);
        Button::setTitle(remove, "Remove", ControlState::Normal);
        Button::setTitleFont(remove, Font::boldSystemFontOfSize(18));
        Button::setTitleNumberOfLines(remove, 1);
        Button::setTitleAdjustsFontSizeToFitWidth(remove, true);
        Button::setTitleLineBreakMode(remove, LineBreakMode::Clipping);
        // Shown disabled, with grey title and background.
        Button::setEnabled(remove, false);
        Button::setTitleColor(remove, Color::lightGrayColor(), ControlState::Normal);
        View::setBackgroundColor(remove, Color::darkGrayColor());
        View::setCornerRadius(remove, 8);

        auto* cast = new QPushButton(root);
        cast->setObjectName("castButton");
        cast->setGeometry(164, 380, 148, 48);
        Button::setTitle(cast, "Cast Ballot", ControlState::Normal);
        Button::setTitleFont(cast, Font::boldSystemFontOfSize(18));
        Button::setTitleColor(cast, Color::whiteColor(), ControlState::Normal);
        View::setBackgroundColor(cast, kVotingTint);
        View::setCornerRadius(cast, 8);
        setView(root);
    }
};

class WaitingScreen : public ViewController {
protected:
    void loadView() override {
        auto* root = new QWidget;
        // The full 480 rows, because this stack's bar is left at its default translucency and so
        // lies over the screen.
        root->resize(320, 480);
        View::setBackgroundPatternImage(root, "VotingBackground320x480Faded.png");
        auto* message = new QLabel(root);
        message->setGeometry(20, 200, 280, 120);
        message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        Label::setFont(message, Font::systemFontOfSize(18));
        Label::setTextColor(message, Color::whiteColor());
        Label::setNumberOfLines(message, 0);
        Label::setLineBreakMode(message, LineBreakMode::WordWrap);
        Label::setText(message, "Attempting to connect to the voting network");
        setView(root);
    }
    // The spinner is made when the screen appears, not in loadView. It is drawn at twice its size
    // and centred horizontally in the 320-wide view.
    void viewWillAppear(bool animated) override {
        ViewController::viewWillAppear(animated);
        auto* spinner = new ActivityIndicatorView(ActivityIndicatorViewStyle::WhiteLarge);
        View::setTransform(spinner, QTransform::fromScale(2.0, 2.0));
        View::setCenter(spinner, QPointF(160, 120));
        spinner->setHidesWhenStopped(true);
        View::addSubview(view(), spinner);
        spinner->startAnimating();
    }
};

bool save(const QString& directory, const char* name) {
    // Processes pending events so the latest layout and painting are done before the host widget
    // is grabbed.
    QApplication::processEvents();
    const QString path = QDir(directory).filePath(QString::fromLatin1(name));
    const bool ok = Screen::mainScreen().hostWidget()->grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", path.toLocal8Bit().constData());
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The first argument is the output directory, defaulting to the current one. mkpath creates it
    // if it is missing.
    const QString directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(directory);
    // Turns animations off so each push finishes before the next grab.
    View::setAnimationsEnabled(false);

    Window window(Screen::mainScreen().bounds());
    auto navigation = std::make_shared<NavigationController>();
    navigation->navigationBar().setBarStyle(BarStyle::Black);
    navigation->navigationBar().setBarTintColor(kVotingTint);
    // The opaque bar is what gives DemoScreen's view its 436 rows below the bar.
    navigation->navigationBar().setTranslucent(false);
    window.setRootViewController(navigation);
    window.makeKeyAndVisible();

    auto login = std::make_shared<ViewController>();
    login->setTitle("JOV Voting Login");
    navigation->pushViewController(login, false);
    auto demo = std::make_shared<DemoScreen>();
    demo->setTitle("Candidates");
    // With a left item on the top screen, the bar shows Logout in place of a back button to the
    // login screen.
    demo->navigationItem().setLeftBarButtonItem(
        BarButtonItem::initWithTitle("Logout", BarButtonItemStyle::Plain, [] {}));
    demo->navigationItem().setRightBarButtonItem(
        BarButtonItem::initWithTitle("Next", BarButtonItemStyle::Plain, [] {}));
    navigation->pushViewController(demo, false);

    bool ok = save(directory, "platform-table.png");
    // Takes no delegate, has "No" as its cancel title and "Yes" as its only other button. It is
    // grabbed over the demo screen and dismissed before the next screen.
    AlertView::initWithTitle("Confirm Selection",
                             "You have only used 3 of your 5 votes. Do you want to continue with a partial ballot?",
                             nullptr, std::string("No"), {"Yes"})
        ->show();
    // save sits on the left of &&, so it always runs, and any earlier failure is still kept in ok.
    ok = save(directory, "platform-alert.png") && ok;
    AlertPresenter::shared().dismissAll();

    auto waiting = std::make_shared<NavigationController>();
    waiting->navigationBar().setBarStyle(BarStyle::Black);
    auto screen = std::make_shared<WaitingScreen>();
    screen->setTitle("Connecting...");
    screen->navigationItem().setHidesBackButton(true);
    waiting->pushViewController(screen, false);
    // Replacing the window's root discards the demo stack and shows the waiting screen.
    window.setRootViewController(waiting);
    ok = save(directory, "platform-waiting.png") && ok;
    // Exits with 1 if any of the three files could not be written.
    return ok ? 0 : 1;
}
