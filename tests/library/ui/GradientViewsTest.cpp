// The gradient views as painted: read back from the rendered pixels.
#include "DarkGrayFooter.h"
#include "DarkGrayLine.h"
#include "Font.h"
#include "GradientBox.h"
#include "RedHeader.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// grab() paints the widget into a pixmap at its current size, so no window needs to be shown.
// Converting to RGB32 gives every test one pixel format without alpha.
QImage render(QWidget& view, int width, int height) {
    view.resize(width, height);
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Each channel may differ by up to `tolerance`, which absorbs gradient rounding.
bool near(const QColor& colour, int red, int green, int blue, int tolerance = 2) {
    return std::abs(colour.red() - red) <= tolerance && std::abs(colour.green() - green) <= tolerance &&
           std::abs(colour.blue() - blue) <= tolerance;
}

// The bounding box of the title's white pixels.
QRect whitePixels(const QImage& image) {
    // Uniting 1x1 rectangles into an empty QRect grows it to the bounding box. If no pixel is
    // brighter than 200 in all three channels, it stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    return box;
}

// A box on black, so that only the title is white.
void blackBox(GradientBox& box, const char* title) {
    box.setObjectName(QStringLiteral("box"));
    // With both ends black, the only near-white pixels left are the title's.
    box.setStartColor(Color::blackColor());
    box.setEndColor(Color::blackColor());
    box.setTitle(std::string(title));
}

TEST(GradientViews, footerWithMidpointHalfReachesItsEndColourHalfwayAndHoldsItToTheBottom) {
    DarkGrayFooter footer;
    footer.setObjectName(QStringLiteral("footer"));
    footer.setMidPoint(0.5);
    const QImage image = render(footer, 100, 40);

    // Over 40 rows with midpoint 0.5, the gradient runs from 164 at row 0 to 68 at row 20. Row 10
    // is halfway: (164 + 68) / 2 = 116.
    EXPECT_TRUE(near(image.pixelColor(50, 0), 164, 164, 164, 3)) << "164/255 at the top";
    EXPECT_TRUE(near(image.pixelColor(50, 10), 116, 116, 116, 4)) << "halfway to the midpoint";
    for (int y : {20, 30, 39}) {
        EXPECT_TRUE(near(image.pixelColor(50, y), 68, 68, 68, 1)) << "68/255 from 20 points down, row " << y;
    }
    // The gradient is vertical, so the left and right columns of a row match.
    EXPECT_EQ(image.pixelColor(0, 10), image.pixelColor(99, 10)) << "the same across the width";
}

TEST(GradientViews, stylesPaintTheirFixedColours) {
    RedHeader header;
    header.setObjectName(QStringLiteral("header"));
    const QImage red = render(header, 120, 44);
    EXPECT_TRUE(near(red.pixelColor(60, 0), 153, 0, 0, 3));
    // With midpoint 1.0 the gradient spans the whole height, so the end colour (68, 0, 0) lands on
    // the last row, 43.
    EXPECT_TRUE(near(red.pixelColor(60, 43), 68, 0, 0, 4)) << "midpoint 1.0: the end colour at the bottom edge";

    DarkGrayLine line;
    line.setObjectName(QStringLiteral("line"));
    const QImage grey = render(line, 50, 2);
    // Tolerance 0: the line is one flat colour, checked at two opposite corners.
    EXPECT_TRUE(near(grey.pixelColor(0, 0), 77, 77, 77, 0));
    EXPECT_TRUE(near(grey.pixelColor(49, 1), 77, 77, 77, 0));
}

TEST(GradientViews, viewWithoutBothColoursPaintsNoGradient) {
    GradientView view;
    view.setObjectName(QStringLiteral("halfSet"));
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    view.setPalette(palette);
    // Only the start colour is set and the end colour is left unset.
    view.setStartColor(Color::whiteColor());
    const QImage image = render(view, 60, 30);
    // The blue palette Window colour appears at the top and bottom alike, so no gradient was
    // painted.
    EXPECT_TRUE(near(image.pixelColor(30, 0), 0, 0, 255, 0)) << "only what lies behind shows";
    EXPECT_TRUE(near(image.pixelColor(30, 29), 0, 0, 255, 0));
}

TEST(GradientViews, titleRectangleStartsFivePointsInAndHalfOfWhatExceedsTwentyPointsDownTruncated) {
    struct Case {
        int height;
        QRectF rect;
    };
    // The width is 100 minus 5 on each side, 90. The y offset is half of what exceeds 20: height
    // 20 gives 0, 44 gives (44 - 20) / 2 = 12, and 45 gives 12.5, truncated to 12.
    for (const Case& c :
         {Case{20, QRectF(5, 0, 90, 20)}, Case{44, QRectF(5, 12, 90, 44)}, Case{45, QRectF(5, 12, 90, 45)}}) {
        EXPECT_EQ(GradientBox::titleRectForRect(QRectF(0, 0, 100, c.height)), c.rect) << c.height;
    }
    // And where the text lands: the 45-point box draws it exactly where the 44-point one does, 12 points below
    // the 20-point one, and never left of x 5 or right of x 95.
    QRect drawn[3];
    const int heights[3] = {20, 44, 45};
    for (int i = 0; i < 3; ++i) {
        GradientBox box;
        // A long run of wide capitals spreads white pixels across most of the width, so both edge
        // checks have something to catch.
        blackBox(box, "HHHHHHHHHHHHHHHHHHHHHHHH");
        drawn[i] = whitePixels(render(box, 100, heights[i]));
        ASSERT_FALSE(drawn[i].isEmpty());
        EXPECT_GE(drawn[i].left(), 5);
        // QRect::right() is the last column, so 94 means nothing is drawn at x 95 or beyond.
        EXPECT_LE(drawn[i].right(), 94);
    }
    EXPECT_LE(drawn[0].top(), 6) << "top-aligned in its rectangle";
    EXPECT_EQ(drawn[1].top() - drawn[0].top(), 12);
    EXPECT_EQ(drawn[2].top(), drawn[1].top()) << "12.5 truncated to 12";
}

TEST(GradientViews, headerTitlesAreLeftAlignedBoxAndFooterTitlesCentred) {
    RedHeader header;
    header.setTitle(std::string("Vote"));
    const QRect left = whitePixels(render(header, 200, 44));
    EXPECT_GE(left.left(), 5);
    // The text starts at the 5-point inset. The upper bound of 8 allows for the glyph's own side
    // bearing.
    EXPECT_LE(left.left(), 8);

    DarkGrayFooter footer;
    footer.setTitle(std::string("Vote"));
    const QRect footerText = whitePixels(render(footer, 200, 44));
    EXPECT_NEAR(footerText.center().x(), 100, 2);

    GradientBox box;
    blackBox(box, "Vote");
    // A GradientBox is centred until its alignment is changed.
    EXPECT_EQ(box.alignment(), GradientBox::AlignmentCenter);
    EXPECT_NEAR(whitePixels(render(box, 200, 44)).center().x(), 100, 2);
    box.setAlignment(GradientBox::AlignmentRight);
    const QRect right = whitePixels(render(box, 200, 44));
    // The right inset ends the text area at x 195, so the last white column may be at most 194.
    EXPECT_GE(right.right(), 191);
    EXPECT_LE(right.right(), 194);
}

TEST(GradientViews, longTitleLosesItsMiddle) {
    const std::string title = "Committee on Electoral Procedure and Standing Orders";
    RedHeader header;
    header.setTitle(title);
    const QImage drawn = render(header, 140, 44);

    // The elision is reproduced with the title font at 130 points wide, which is the 140-point
    // header minus 5 on each side.
    const QString shortened = QFontMetricsF(Font::boldSystemFontOfSize(GradientBox::titleFontSize))
                                  .elidedText(QString::fromStdString(title), Qt::ElideMiddle, 130);
    ASSERT_TRUE(shortened.startsWith(QStringLiteral("Com")));
    ASSERT_TRUE(shortened.endsWith(QStringLiteral("ers")));
    // U+2026 is the horizontal ellipsis.
    ASSERT_TRUE(shortened.contains(QChar(0x2026)));
    RedHeader expected;
    expected.setTitle(shortened.toStdString());
    // The two renderings must match pixel for pixel, so the header draws the elided string and
    // nothing else.
    EXPECT_EQ(drawn, render(expected, 140, 44)) << "drawn as its beginning, an ellipsis and its end";
    // Nothing passes the right inset at 140 - 5 = 135.
    EXPECT_LE(whitePixels(drawn).right(), 134);
}

// Counts the paints a view receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        // The base filter returns false, so the paint still reaches the view.
        return QObject::eventFilter(watched, event);
    }
};

TEST(GradientViews, newTitleRepaintsButNewAlignmentWaitsForTheNextPaint) {
    GradientBox box;
    blackBox(box, "One");
    box.resize(200, 44);
    box.show();
    // Waiting for exposure lets the first paints happen before the counter is installed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    PaintCounter counter;
    box.installEventFilter(&counter);
    QCoreApplication::processEvents();
    // Pending events are handled and the count is reset, so only paints caused by the changes
    // below are counted.
    counter.paints = 0;

    box.setAlignment(GradientBox::AlignmentLeft);
    box.setStartColor(Color::whiteColor());
    QCoreApplication::processEvents();
    // Neither a new alignment nor a new start colour schedules a paint.
    EXPECT_EQ(counter.paints, 0);

    box.setTitle(std::string("Two"));
    // qWaitFor keeps processing events for up to 1000 ms until a paint arrives.
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 1000));
}

} // namespace
