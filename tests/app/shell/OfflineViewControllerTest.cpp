// The offline screen as the application controller shows it: connecting (spinner) and connection error
// (caution picture), read from the real widgets.
#include "OfflineViewController.h"
#include "ActivityIndicatorView.h"
#include "Image.h"
#include "Label.h"
#include "NavigationController.h"
#include "Screen.h"
#include "TestPlatform.h"
#include "View.h"
#include "VoterReadability.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPainter>
#include <QStringList>

#include <optional>
#include <string>

namespace {

// Builds the offline screen inside a navigation controller, inside a window the size of the main
// screen, on the test platform.
class OfflineScreen : public ::testing::Test {
protected:
    std::shared_ptr<OfflineViewController> show(const std::optional<std::string>& title,
                                                const std::optional<std::string>& message, bool spinner) {
        auto offline = VeltoViewController::init<OfflineViewController>();
        // Title, message and spinner are set before the controller is pushed and the window is
        // shown.
        offline->setErrorTitle(title);
        offline->setErrorString(message);
        offline->setSpinnerNeeded(spinner);
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->pushViewController(offline, false);
        window.setRootViewController(navigation);
        window.makeKeyAndVisible();
        return offline;
    }
    static int spinnersIn(OfflineViewController& screen) {
        // Qt's findChildren searches the whole view tree. A second spinner anywhere under the view
        // would therefore be counted.
        return static_cast<int>(screen.view()->findChildren<ActivityIndicatorView*>().size());
    }

    // Members are built in the order they are declared and destroyed in reverse. So the platform
    // exists before the navigation controller and window, and outlives them.
    TestPlatform platform;
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>();
    Window window{Screen::mainScreen().bounds()};
};

// One offline situation. The name is the test suffix, and the other fields are passed straight to
// show.
struct OfflineSituation {
    const char* name;
    const char* title;
    const char* message;
    bool spinner;
};

class OfflineSituations : public OfflineScreen, public ::testing::WithParamInterface<OfflineSituation> {};

TEST_P(OfflineSituations, showTitleMessageAndEitherOneSpinnerOrTheCautionPicture) {
    const OfflineSituation& c = GetParam();
    auto offline = show(c.title, c.message, c.spinner);

    EXPECT_EQ(offline->title(), c.title);
    EXPECT_EQ(navigation->navigationBar().titleLabel()->text().toStdString(), c.title);
    EXPECT_EQ(Label::text(offline->Label_Error()), c.message);
    // The caution picture is visible exactly when there is no spinner.
    EXPECT_EQ(offline->Image_Caution()->isVisible(), !c.spinner);
    if (c.spinner) {
        ASSERT_EQ(spinnersIn(*offline), 1);
        ActivityIndicatorView* spinner = offline->spinner();
        ASSERT_NE(spinner, nullptr);
        EXPECT_TRUE(spinner->isAnimating());
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_TRUE(spinner->hidesWhenStopped());
        EXPECT_EQ(spinner->transform(), QTransform::fromScale(2.0, 2.0));
        // The transform scales the spinner by two, so its width should be twice its base size.
        EXPECT_EQ(spinner->width(), 2 * spinner->baseSize()) << "twice the large style's size";
        EXPECT_EQ(View::center(spinner), QPointF(160.0, 120.0));
    } else {
        EXPECT_EQ(spinnersIn(*offline), 0);
    }
}

TEST_P(OfflineSituations, messageShowsItsLineBreaksWholeAndReadable) {
    const OfflineSituation& c = GetParam();
    auto offline = show(c.title, c.message, c.spinner);
    QLabel* label = offline->Label_Error();

    // All of the message within the label; where the message breaks its own lines, each of them fits on one
    // line, so the breaks fall where they were written and nowhere else.
    const QStringList lines = QString::fromUtf8(c.message).split(QLatin1Char('\n'));
    // If the height the label needs at its own width is no more than its actual height, the whole
    // message shows without clipping.
    EXPECT_LE(label->heightForWidth(label->width()), label->height());
    // This check runs only when the message has line breaks of its own. The connection error
    // splits into four lines, one of them empty, so the expected height is 4 × lineSpacing.
    // "Connecting..." has one line and skips the check.
    if (lines.size() > 1) {
        for (const QString& line : lines) {
            EXPECT_TRUE(voter::lineFits(label, line)) << line.toStdString();
        }
        EXPECT_EQ(label->heightForWidth(label->width()), lines.size() * QFontMetrics(label->font()).lineSpacing());
    }

    // The message and the caution picture clear of each other and of the spinner.
    EXPECT_FALSE(label->geometry().intersects(offline->Image_Caution()->geometry()));
    // The spinner exists only in the spinner case.
    if (offline->spinner() != nullptr) {
        EXPECT_FALSE(label->geometry().intersects(offline->spinner()->geometry()));
    }

    // White text over what the screen paints behind it (the background picture, tiled).
    EXPECT_EQ(Label::textColor(label), Color::whiteColor());
    // Contrast is measured against the background the screen actually paints, not against a single
    // colour.
    EXPECT_GE(voter::paintedTextContrast(offline->view(), label), voter::minimumContrast);
}

// The two situations: connecting with a spinner, and a connection error with the caution picture.
INSTANTIATE_TEST_SUITE_P(OfflineScreen, OfflineSituations,
                         ::testing::Values(OfflineSituation{"connecting", "Connecting...",
                                                            "Attempting to connect to the voting network", true},
                                           OfflineSituation{
                                               "connectionError", "Connection Error",
                                               "A connection error occurred.\n\nPlease bring this device to a\nVelto "
                                               "representative.",
                                               false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OfflineScreen, absentTitleAndMessageLeaveTitleAndLabelEmpty) {
    auto offline = show(std::nullopt, std::nullopt, false);
    // With no title, the controller's title stays nullopt, while the bar's label shows empty text.
    EXPECT_EQ(offline->title(), std::nullopt);
    EXPECT_EQ(navigation->navigationBar().titleLabel()->text().toStdString(), "");
    EXPECT_EQ(Label::text(offline->Label_Error()), "");
}

TEST_F(OfflineScreen, isSetUpOnceWithoutSessionHidesBackButtonAndTurnsToPortraitOnly) {
    // The controller is built without being pushed or shown, so these results come from
    // construction alone.
    auto offline = VeltoViewController::init<OfflineViewController>();
    EXPECT_EQ(offline->session(), nullptr);
    EXPECT_TRUE(offline->navigationItem().hidesBackButton());
    EXPECT_TRUE(offline->isViewLoaded()) << "the background is set at construction";

    EXPECT_TRUE(offline->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
    // Portrait is the only orientation accepted. The other three are each refused.
    for (auto orientation : {InterfaceOrientation::PortraitUpsideDown, InterfaceOrientation::LandscapeLeft,
                             InterfaceOrientation::LandscapeRight}) {
        EXPECT_FALSE(offline->shouldAutorotateToInterfaceOrientation(orientation));
    }
}

TEST_F(OfflineScreen, comingIntoViewAgainMakesAFreshSpinnerButNeverTwo) {
    auto offline = show("Connecting...", "Attempting to connect to the voting network", true);
    // A second appearance pass, as when the screen comes into view again. Exactly one spinner must
    // remain and be animating, so the old spinner is replaced rather than joined by a new one.
    offline->beginAppearance(true, false);
    offline->endAppearance(true, false);
    EXPECT_EQ(spinnersIn(*offline), 1);
    EXPECT_TRUE(offline->spinner()->isAnimating());
}

} // namespace
