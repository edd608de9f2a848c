// The view helpers on plain Qt widgets, checked by what is painted: labels that fit their text, buttons with
// per-state title colours and backgrounds inside a corner radius, tiled and stretched backgrounds, the shake,
// the scaled activity indicator, switchable constraints.
#include "ActivityIndicatorView.h"
#include "Button.h"
#include "Font.h"
#include "Image.h"
#include "Label.h"
#include "LayoutConstraint.h"
#include "TestPlatform.h"
#include "TextDrawing.h"
#include "View.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Compares red, green and blue only, ignoring alpha; each may differ by the tolerance, 12 by
// default.
bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Text is antialiased: its pixels come near its colour, seldom onto it.
int pixelsNear(const QImage& image, const QColor& colour, int tolerance = 60) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // The default tolerance of 60 lets antialiased edge pixels of text count.
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

class ViewsTest : public ::testing::Test {
protected:
    // The parent is filled blue through its palette, so wherever a child paints nothing, such as a
    // cut corner, the grab shows blue.
    void SetUp() override {
        m_parent.resize(320, 480);
        QPalette palette = m_parent.palette();
        palette.setColor(QPalette::Window, Qt::blue);
        m_parent.setPalette(palette);
        m_parent.setAutoFillBackground(true);
        m_parent.show();
    }
    // m_platform is declared first, so it is built before the parent widget and destroyed after
    // it.
    TestPlatform m_platform;
    QWidget m_parent;
};

// lines, adjusts and mode feed both the label and the TextDrawing style; ending is matched against
// the last laid-out line.
struct FitCase {
    const char* name;
    int lines;
    bool adjusts;
    LineBreakMode mode;
    bool shrinks;       // drawn smaller than the font
    const char* ending; // how the last drawn line ends
};

// Runs each FitCase inside the ViewsTest fixture, with the blue parent.
class LabelFitTest : public ViewsTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(LabelFitTest, longTextFitsByShrinkingOrByTheLineBreakMode) {
    const FitCase& c = GetParam();
    QLabel label(&m_parent);
    // The sentence at 17 points in a 200x30 box does not fit whole on one line, so every case must
    // shrink, truncate or clip it.
    label.setGeometry(10, 10, 200, 30);
    Label::setFont(&label, Font::systemFontOfSize(17));
    Label::setText(&label, "Fourteen ministers of the committee voted");
    Label::setNumberOfLines(&label, c.lines);
    Label::setAdjustsFontSizeToFitWidth(&label, c.adjusts);
    Label::setLineBreakMode(&label, c.mode);
    label.show();
    // The size actually drawn, which differs from the font's size only when shrinking was allowed.
    const double size = Label::displayedFontSize(&label);
    if (c.shrinks) {
        EXPECT_LT(size, 17.0);
        EXPECT_GE(size, 8.0) << "no smaller than half the font";
    } else {
        EXPECT_EQ(size, 17.0);
    }
    // The same settings go through TextDrawing::layout to read the lines as text, since a grab
    // gives only pixels.
    TextDrawing::Style style;
    style.font = label.font();
    style.lines = c.lines;
    style.adjustsFontSizeToFitWidth = c.adjusts;
    style.lineBreakMode = c.mode;
    const auto layout = TextDrawing::layout(label.text(), label.contentsRect(), style);
    ASSERT_FALSE(layout.lines.isEmpty());
    // On failure, the lines are printed joined by | to show where each line ends.
    EXPECT_TRUE(layout.lines.last().endsWith(QString::fromUtf8(c.ending))) << layout.lines.join("|").toStdString();
    // Something is drawn in the label's colour, within the label.
    Label::setTextColor(&label, Color::whiteColor());
    EXPECT_GT(pixelsNear(label.grab().toImage(), Qt::white), 20);
}

// Only shrinkOneLine may adjust the size. Tail truncation ends in an ellipsis. Middle truncation
// keeps the last word. Clipping keeps the whole text in its line. The last argument names each
// instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabelFitTest,
    ::testing::Values(FitCase{"shrinkOneLine", 1, true, LineBreakMode::Clipping, true, "voted"},
                      FitCase{"tailTruncated", 1, false, LineBreakMode::TruncatingTail, false, "…"},
                      FitCase{"clipped", 1, false, LineBreakMode::Clipping, false, "voted"},
                      FitCase{"middleTruncated", 1, false, LineBreakMode::TruncatingMiddle, false, "voted"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewsTest, lineBreaksInTheTextShowAsLines) {
    TextDrawing::Style style;
    style.font = Font::systemFontOfSize(17);
    // Zero lines means no limit. Each newline starts a line, so the double newline yields an empty
    // one.
    style.lines = 0;
    style.lineBreakMode = LineBreakMode::WordWrap;
    const auto layout =
        TextDrawing::layout("A connection error occurred.\n\nPlease bring this device to a\nVelto representative.",
                            QRect(0, 0, 300, 200), style);
    EXPECT_EQ(layout.lines, (QStringList{"A connection error occurred.", "", "Please bring this device to a",
                                         "Velto representative."}));
    EXPECT_TRUE(layout.fits);

    // Three lines with two newlines fit a 300x80 box, and the last line is the third piece of
    // text.
    style.lines = 3;
    style.adjustsFontSizeToFitWidth = true;
    style.lineBreakMode = LineBreakMode::Clipping;
    const auto header = TextDrawing::layout("Minister Jane Doe\nFinance Committee (Round 2)\n3 of 5 selected",
                                            QRect(0, 0, 300, 80), style);
    EXPECT_EQ(header.lines.size(), 3);
    EXPECT_EQ(header.lines.last(), "3 of 5 selected");
}

TEST_F(ViewsTest, buttonDrawsItsStateTitleColourOverItsBackgroundInsideItsCornerRadius) {
    QPushButton button(&m_parent);
    button.setGeometry(20, 20, 140, 44);
    Button::setTitle(&button, "Remove", ControlState::Normal);
    Button::setTitleFont(&button, Font::boldSystemFontOfSize(20));
    Button::setTitleColor(&button, Color::whiteColor(), ControlState::Normal);
    View::setBackgroundColor(&button, Color::redColor());
    View::setCornerRadius(&button, 10.0);
    View::setClipsToBounds(&button, true);
    button.show();
    EXPECT_EQ(button.text(), "Remove");
    EXPECT_EQ(Button::currentTitle(&button), "Remove");
    EXPECT_EQ(Button::currentTitleColor(&button), Color::whiteColor());

    // The grab covers the button's geometry, so image coordinates are the button's own: (0, 0) is
    // its top-left corner.
    QImage image = m_parent.grab(button.geometry()).toImage();
    // (8, 22) lies at mid-height near the left edge, clear of the title and of the rounded
    // corners.
    EXPECT_TRUE(near(image.pixelColor(8, 22), Qt::red)) << "background";
    EXPECT_TRUE(near(image.pixelColor(0, 0), Qt::blue)) << "the corner is cut: the parent shows through";
    EXPECT_GT(pixelsNear(image, Qt::white), 30) << "the title in white";

    // Disabled, as the confirmation screen colours it: light grey title on dark grey.
    Button::setEnabled(&button, false);
    Button::setTitleColor(&button, Color::lightGrayColor(), ControlState::Normal);
    View::setBackgroundColor(&button, Color::darkGrayColor());
    EXPECT_EQ(Button::state(&button), ControlState::Disabled);
    EXPECT_EQ(Button::currentTitleColor(&button), Color::lightGrayColor());
    image = m_parent.grab(button.geometry()).toImage();
    // The dark grey background is checked as (85, 85, 85), the light grey title as (170, 170,
    // 170), and no white must remain.
    EXPECT_TRUE(near(image.pixelColor(8, 22), QColor(85, 85, 85)));
    EXPECT_GT(pixelsNear(image, QColor(170, 170, 170)), 30);
    EXPECT_EQ(pixelsNear(image, Qt::white), 0);

    // Once Disabled has a colour of its own, it overrides Normal. Highlighted, never set, reports
    // nullopt rather than a fallback.
    Button::setTitleColor(&button, Color::redColor(), ControlState::Disabled);
    EXPECT_EQ(Button::currentTitleColor(&button), Color::redColor()) << "a state's own colour wins";
    EXPECT_EQ(Button::titleColorForState(&button, ControlState::Highlighted), std::nullopt);
}

TEST_F(ViewsTest, buttonTitleFallsBackToNormalAndShrinksToFit) {
    QPushButton button(&m_parent);
    button.setGeometry(0, 0, 132, 44);
    Button::setTitle(&button, "Cast Ballot Now", ControlState::Normal);
    Button::setTitle(&button, "Pressed", ControlState::Highlighted);
    // Disabled has no title of its own, so Normal's is returned; setDown(true) makes Highlighted
    // the current state.
    EXPECT_EQ(Button::titleForState(&button, ControlState::Disabled), "Cast Ballot Now");
    EXPECT_EQ(Button::titleForState(&button, ControlState::Highlighted), "Pressed");
    button.setDown(true);
    EXPECT_EQ(Button::currentTitle(&button), "Pressed");
    button.setDown(false);

    QPushButton plain(&m_parent);
    plain.setText("From the form");
    // A title set with plain setText, with no per-state title, is what currentTitle returns.
    EXPECT_EQ(Button::currentTitle(&plain), "From the form") << "a title the form gave stands";

    Button::setTitleNumberOfLines(&button, 1);
    Button::setTitleAdjustsFontSizeToFitWidth(&button, true);
    Button::setTitleLineBreakMode(&button, LineBreakMode::Clipping);
    Button::setTitleFont(&button, Font::systemFontOfSize(20));
    TextDrawing::Style style;
    style.font = button.font();
    style.adjustsFontSizeToFitWidth = true;
    style.lineBreakMode = LineBreakMode::Clipping;
    // The title area is the button inset 6 points on each side and 2 points on top and bottom.
    // Fitting the text there must bring the pixel size below 20.
    const auto layout = TextDrawing::layout("Cast Ballot Now", button.rect().adjusted(6, 2, -6, -2), style);
    EXPECT_TRUE(layout.fits);
    EXPECT_LT(QFontInfo(layout.font).pixelSize(), 20);
}

TEST_F(ViewsTest, anImageDecodedAheadHasTheResourcesPixelsAndUnknownNamesStayAbsent) {
    // The check is not shown by any earlier test of this program, so this is its first load.
    Image::prepareImageNamed("green_check_thick.png");
    // The second call finds the decode already under way and starts nothing new.
    Image::prepareImageNamed("green_check_thick.png"); // already being decoded: nothing more happens
    EXPECT_TRUE(Image::hasImageNamed("green_check_thick.png"));
    const QImage direct(QStringLiteral(":/images/green_check_thick.png"));
    ASSERT_FALSE(direct.isNull());
    // Converting to the resource's own format leaves only size and pixels to compare.
    EXPECT_EQ(Image::imageNamed("green_check_thick.png").toImage().convertToFormat(direct.format()), direct);

    // Preparing an unknown name does not make it known, and imageNamed gives a null pixmap for it.
    Image::prepareImageNamed("no-such-image.png");
    EXPECT_FALSE(Image::hasImageNamed("no-such-image.png"));
    EXPECT_TRUE(Image::imageNamed("no-such-image.png").isNull());
}

TEST_F(ViewsTest, patternBackgroundTilesAndLayerContentsStretch) {
    const QPixmap background = Image::imageNamed("VotingBackground320x480Faded.png");
    ASSERT_FALSE(background.isNull());
    // The image is 320x480, so in a 400x600 widget the tiles repeat every 320 points across and
    // 480 down.
    EXPECT_EQ(background.size(), QSize(320, 480));
    EXPECT_TRUE(Image::imageNamed("no-such-image.png").isNull());

    QWidget tiled;
    tiled.resize(400, 600);
    ASSERT_TRUE(View::setBackgroundPatternImage(&tiled, "VotingBackground320x480Faded.png"));
    EXPECT_FALSE(View::setBackgroundPatternImage(&tiled, "no-such-image.png"));
    const QImage tiles = tiled.grab().toImage();
    const QImage source = background.toImage();
    for (QPoint p : {QPoint(10, 30), QPoint(60, 200), QPoint(5, 470)}) {
        // A tolerance of 2 allows for unscaled copies: each tile shows the source's pixels at
        // their own size.
        EXPECT_TRUE(near(tiles.pixelColor(p), source.pixelColor(p), 2));
        EXPECT_TRUE(near(tiles.pixelColor(p + QPoint(320, 0)), source.pixelColor(p), 2)) << "tiled at its own size";
    }
    // (30, 505) is 25 points into the second row of tiles.
    EXPECT_TRUE(near(tiles.pixelColor(30, 480 + 25), source.pixelColor(30, 25), 2));

    QWidget covered;
    covered.resize(160, 240);
    // A 160x240 widget is half the image each way, so widget point (80, 230) maps to source (160,
    // 460). The tolerance of 8 allows for filtering.
    ASSERT_TRUE(View::setLayerContentsImage(&covered, "VotingBackground320x480Faded.png"));
    const QImage cover = covered.grab().toImage();
    EXPECT_TRUE(near(cover.pixelColor(80, 230), source.pixelColor(160, 460), 8)) << "stretched to fill";
    EXPECT_TRUE(near(cover.pixelColor(80, 5), source.pixelColor(160, 10), 8));
}

TEST_F(ViewsTest, shakeCountsAndEndsAtIdentityWithOrWithoutAnimation) {
    QWidget view(&m_parent);
    view.setGeometry(0, 0, 320, 480);
    view.show();
    View::shake(&view);
    // With animations off, the shake is only counted: the position stays (0, 0) and the transform
    // stays identity.
    EXPECT_EQ(View::shakeCount(&view), 1);
    EXPECT_EQ(view.pos(), QPoint(0, 0));
    EXPECT_TRUE(View::transform(&view).isIdentity());

    // This setting is not scoped to the view, so later shakes in this run are animated too.
    View::setAnimationsEnabled(true);
    View::shake(&view);
    EXPECT_EQ(View::shakeCount(&view), 2);
    EXPECT_EQ(view.pos(), QPoint(-7, 0)) << "the shake starts 7 points to the left";
    int furthestRight = 0;
    // Polls for up to 3000 ms until the child object named in the lambda is gone, tracking the
    // furthest x reached on the way.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            furthestRight = std::max(furthestRight, view.x());
            return view.findChild<QObject*>("jovShake") == nullptr;
        },
        3000));
    EXPECT_GT(furthestRight, 0) << "it swung to the right";
    EXPECT_LE(furthestRight, 7);
    EXPECT_EQ(view.pos(), QPoint(0, 0));
}

TEST_F(ViewsTest, activityIndicatorScaledTwiceIsCentredWhereAsked) {
    // Scaled by 2, the spinner must report a size of 74x74 while keeping the centre it was given,
    // (160, 120).
    auto* spinner = new ActivityIndicatorView(ActivityIndicatorViewStyle::WhiteLarge);
    View::setTransform(spinner, QTransform::fromScale(2.0, 2.0));
    View::setCenter(spinner, QPointF(160, 120));
    spinner->setHidesWhenStopped(true);
    // hidesWhenStopped was set before adding, so addSubview leaves it hidden until startAnimating.
    View::addSubview(&m_parent, spinner);
    EXPECT_FALSE(spinner->isVisible()) << "hidden while stopped";
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->size(), QSize(74, 74));
    EXPECT_EQ(View::center(spinner), QPointF(160, 120));
    // White spokes counted against the blue parent, within the spinner's own geometry.
    EXPECT_GT(pixelsNear(m_parent.grab(spinner->geometry()).toImage(), Qt::white), 50) << "its spokes are drawn";
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isVisible());
}

TEST_F(ViewsTest, addSubviewShowsAViewUnlessItWasHidden) {
    // Neither label has a parent; addSubview reparents each one and shows it unless it had been
    // hidden explicitly.
    auto* shown = new QLabel("shown");
    auto* hidden = new QLabel("hidden");
    hidden->hide();
    View::addSubview(&m_parent, shown);
    View::addSubview(&m_parent, hidden);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
}

TEST_F(ViewsTest, constraintHoldsTheHeightWhileActiveAndLetsGoWhenNot) {
    QWidget top(&m_parent);
    auto* layout = new QVBoxLayout(&top);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* area = new QWidget;
    area->setMinimumHeight(5);
    layout->addWidget(area);
    // A new constraint is active: it pins both the minimum and the maximum to 60. Deactivating
    // restores the earlier minimum of 5 and an unlimited maximum, and reactivating pins 60 again.
    LayoutConstraint height(area, LayoutConstraint::Attribute::Height, 60);
    EXPECT_TRUE(height.isActive());
    EXPECT_EQ(area->minimumHeight(), 60);
    EXPECT_EQ(area->maximumHeight(), 60);
    height.setActive(false);
    EXPECT_EQ(area->minimumHeight(), 5);
    EXPECT_EQ(area->maximumHeight(), QWIDGETSIZE_MAX);
    height.setActive(true);
    EXPECT_EQ(area->maximumHeight(), 60);
}

TEST_F(ViewsTest, colourAndFontValuesRoundTrip) {
    QLabel label(&m_parent);
    Label::setTextColor(&label, Color::grayColor());
    EXPECT_EQ(Label::textColor(&label), Color::grayColor());
    EXPECT_EQ(View::backgroundColor(&label), std::nullopt);
    // Components scale by 255 and round: 0.333333 gives 85 and 0.376471 gives 96.
    View::setBackgroundColor(&label, Color::fromRgbF(0.0, 0.333333, 0.376471));
    EXPECT_EQ(View::backgroundColor(&label), (Color{0, 85, 96, 255}));
    // The size given to systemFontOfSize is a pixel size: 34 asks for 34 pixels.
    EXPECT_EQ(QFontInfo(Font::systemFontOfSize(34.0)).pixelSize(), 34);
    EXPECT_TRUE(Font::boldSystemFontOfSize(17).bold());
    // A label never configured reports one line and tail truncation.
    EXPECT_EQ(Label::numberOfLines(&label), 1);
    EXPECT_EQ(Label::lineBreakMode(&label), LineBreakMode::TruncatingTail);
}

} // namespace
