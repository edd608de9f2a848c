// jov-toolkit-demo: the interface toolkit's parts in one window (PIN pads, gradient views, and the split view
// holding the searchable directory), or, with --screenshots DIR, each of them rendered to PNG.
//
//   jov-toolkit-demo [--host H] [--port P] [--database D] [--user U] [--sslmode M] [--screenshots DIR]
//
// With --host the directory reads a few thousand names from the register table of that voting database
// (password from PGPASSWORD, as libpq reads it); without it the directory stays empty.
#include "DirectorySplitViewController.h"
#include "DirectoryViewController.h"
#include "GradientsDemoView.h"
#include "NavigationController.h"
#include "PadsDemoView.h"
#include "SearchBar.h"
#include "TableViewWidget.h"
#include "Velto4DigitPinPad.h"
#include "VeltoPGConnectionSettings.h"
#include "VeltoPGSession.h"
#include "VeltoVariablePinPad.h"
#include "View.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>

namespace {

// Portrait is landscape turned, as the Rotate button does by swapping width and height.
const QSize landscape(1024, 768);
const QSize portrait(768, 1024);

// Fills settings from the options, each absent one taking its default. It connects only when
// --host was given, and on failure prints the error but still returns the session unconnected.
std::shared_ptr<VeltoPGSession> sessionFromOptions(const std::map<std::string, std::string>& options) {
    auto settings = std::make_shared<VeltoPGConnectionSettings>();
    const auto option = [&](const char* name, const char* fallback) {
        const auto found = options.find(name);
        return found != options.end() ? found->second : std::string(fallback);
    };
    // With no --host the host stays empty and no connection is tried.
    settings->setHostname(option("host", ""));
    settings->setPort(option("port", "9567"));
    settings->setDatabase(option("database", "kivdata_jov_voting")); // the demo server's (scripts/demo)
    settings->setUser(option("user", "velto_admin"));
    settings->setSslmode(option("sslmode", "prefer"));
    auto session = std::make_shared<VeltoPGSession>(settings);
    if (options.count("host") != 0 && !session->connect()) {
        std::cerr << "jov-toolkit-demo: could not connect to " << settings->connectionDescription() << ": "
                  << session->connectionError().value_or("") << "\n";
    }
    return session;
}

// Taps a pad's keys by name.
void tapKeys(QWidget* pad, std::initializer_list<const char*> keys) {
    // Keys are found by object name; a name with no matching button is skipped without a word.
    for (const char* key : keys) {
        if (auto* button = pad->findChild<QPushButton*>(key)) {
            button->click();
        }
    }
}

bool save(QWidget& view, const QDir& directory, const char* name) {
    // Runs pending events first, so layout and repaints from the last change are in the grab.
    QCoreApplication::processEvents();
    const QString path = directory.filePath(QString::fromLatin1(name));
    if (!view.grab().save(path)) {
        std::cerr << "jov-toolkit-demo: could not write " << path.toStdString() << "\n";
        return false;
    }
    std::cout << path.toStdString() << "\n";
    return true;
}

int renderScreenshots(const std::shared_ptr<VeltoPGSession>& session, const QDir& directory) {
    View::setAnimationsEnabled(false);
    bool ok = true;

    PadsDemoView pads;
    pads.show();
    // Three keys on the 4-digit pad leave it one short, so the shot shows a part-typed PIN.
    tapKeys(pads.fourDigitPad(), {"key1", "key2", "key3"});
    tapKeys(pads.variablePad(), {"key2", "key0", "key2", "key6", "keySubmit"}); // refused: the message shows
    // Calling save before && ok means every shot is still written after a failure; ok && save
    // would skip the rest.
    ok = save(pads, directory, "toolkit-pin-pads.png") && ok;

    GradientsDemoView gradients;
    gradients.show();
    ok = save(gradients, directory, "toolkit-gradients.png") && ok;

    auto directoryScreen = VeltoViewController::initWithSession<DirectoryViewController>(session);
    directoryScreen->loadDirectory();
    QWidget* list = directoryScreen->view();
    list->resize(320, 480);
    list->show();
    // Types "ana" and presses search as a user would, so the shot shows the search result rather
    // than the full list.
    directoryScreen->searchBar()->setText(std::string("ana"));
    directoryScreen->searchBarSearchButtonClicked(*directoryScreen->searchBar());
    ok = save(*list, directory, "toolkit-search.png") && ok;

    auto split = VeltoSplitViewController::initWithSession<DirectorySplitViewController>(session);
    split->directory()->loadDirectory();
    QWidget* splitView = split->view();
    splitView->resize(landscape);
    // beginAppearance and endAppearance bracket show(), so the controller passes through its
    // appearance steps as when presented; main uses the same order.
    split->beginAppearance(true, false);
    splitView->show();
    split->endAppearance(true, false);
    // Selects the row at IndexPath{0, 2} as a tap would, filling the person pane through the same
    // callback.
    split->directory()->didSelectRowAtIndexPath(*split->directory()->tableView(), IndexPath{0, 2});
    ok = save(*splitView, directory, "toolkit-split-landscape.png") && ok;
    splitView->resize(portrait);
    ok = save(*splitView, directory, "toolkit-split-portrait.png") && ok;
    // The shot is taken either way: the left bar button is triggered only when the detail screen
    // has one.
    if (const auto& button = split->right()->topViewController()->navigationItem().leftBarButtonItem()) {
        button->trigger();
    }
    ok = save(*splitView, directory, "toolkit-split-portrait-popover.png") && ok;
    // Exits with 1 if any shot failed to save, and with 0 only when all were written.
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::map<std::string, std::string> options;
    // Options come in pairs as "--name value". A trailing lone argument is ignored, and a pair
    // whose first part lacks "--" ends the program with code 2.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            std::cerr << "usage: jov-toolkit-demo [--host H] [--port P] [--database D] [--user U] [--sslmode M] "
                         "[--screenshots DIR]\n";
            return 2;
        }
        // The name is stored without its dashes, so "--host h" becomes options["host"]; a repeated
        // option keeps its last value.
        options[argv[i] + 2] = argv[i + 1];
    }
    const auto session = sessionFromOptions(options);
    if (const auto out = options.find("screenshots"); out != options.end()) {
        // Makes the directory if it is missing; a failure here is not checked and shows up later
        // as save errors.
        QDir().mkpath(QString::fromStdString(out->second));
        return renderScreenshots(session, QDir(QString::fromStdString(out->second)));
    }

    QTabWidget window;
    window.setObjectName(QStringLiteral("toolkitDemo"));
    window.setWindowTitle(QStringLiteral("JOV toolkit demo"));
    // The pages are made without a parent; addTab reparents them to the tab widget, which deletes
    // them.
    window.addTab(new PadsDemoView, QStringLiteral("PIN pads"));
    window.addTab(new GradientsDemoView, QStringLiteral("Gradient views"));

    auto split = VeltoSplitViewController::initWithSession<DirectorySplitViewController>(session);
    split->directory()->loadDirectory();
    auto* splitTab = new QWidget;
    auto* layout = new QVBoxLayout(splitTab);
    auto* rotate = new QPushButton(QStringLiteral("Rotate"));
    rotate->setObjectName(QStringLiteral("rotate"));
    layout->addWidget(rotate);
    layout->addWidget(split->view(), 1);
    // Turning the device: the split view's shape decides whether the master shows.
    QObject::connect(rotate, &QPushButton::clicked, &window,
                     [&window] { window.resize(window.height(), window.width()); });
    window.addTab(splitTab, QStringLiteral("Split view"));
    window.resize(landscape);
    split->beginAppearance(true, false);
    window.show();
    split->endAppearance(true, false);
    return app.exec();
}
