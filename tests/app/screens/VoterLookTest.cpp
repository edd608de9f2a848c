// The text size and contrast a minister picks on the login screen: it lasts for their visit and goes with them;
// the largest text fits every screen of 320 x 480 points; high contrast puts every text at 7:1 or more,
// measured on the painted pixels, and the check mark still shows.
#include "CandidateScreensFixture.h"

#include "Appearance.h"
#include "Button.h"
#include "VoterReadability.h"

using namespace screens_test;

namespace {

class VoterLookTest : public CandidateScreensTest {
protected:
    QPushButton* control(const char* name) { return login->outlet<QPushButton>(name); }
    // The number typed on the screen's keys and submitted, as a voter logs in.
    std::shared_ptr<CandidateListViewController> logInOnScreen(const std::string& fileNumber) {
        for (char digit : fileNumber) {
            tap(login->outlet<QPushButton>((std::string("key") + digit).c_str()));
        }
        tap(login->outlet<QPushButton>("keySubmit"));
        return std::dynamic_pointer_cast<CandidateListViewController>(top());
    }
    static int rowHeight(TableViewWidget* table) {
        return table->rectForRowAtIndexPath(namedRowsOf(table).at(0)).height();
    }
    // Every text of the screen on top (and of the alert over it) fits its label, in the look now in force.
    void expectEveryLabelFits(const char* where) {
        SCOPED_TRACE(where);
        for (QLabel* label : top()->view()->findChildren<QLabel*>()) {
            if (label->isVisible() && !label->text().isEmpty()) {
                EXPECT_TRUE(labelTextFits(label))
                    << label->objectName().toStdString() << ": " << label->text().toStdString();
            }
        }
        QLabel* title = bar().titleLabel();
        EXPECT_LE(QFontMetrics(title->font()).horizontalAdvance(title->text()), title->width())
            << "bar title " << title->text().toStdString();
        // The bar shows its title and buttons whole: a larger text size must not cut "Logout" to "Log…".
        EXPECT_FALSE(title->text().contains(QChar(0x2026))) << "bar title " << title->text().toStdString();
        for (const char* name : {"leftBarButton", "rightBarButton"}) {
            auto* button = bar().findChild<QPushButton*>(name);
            if (button != nullptr && button->isVisible()) {
                EXPECT_EQ(button->text(), button->property("jovFullTitle").toString()) << name;
            }
        }
    }
    void expectEveryTextAtSevenToOne(const char* where) {
        SCOPED_TRACE(where);
        const auto texts = voter::measureEveryText(Screen::mainScreen().hostWidget());
        EXPECT_FALSE(texts.empty());
        for (const auto& text : texts) {
            EXPECT_GE(text.contrast, voter::minimumContrast) << text.widget << " \"" << text.text << "\"";
        }
    }
};

TEST_F(VoterLookTest, theChosenLookLastsForTheVisitAndResetsForTheNext) {
    const int regularRow = rowHeight(logInAndShowCandidates().get()->tableView());
    tapLogout();
    ASSERT_EQ(top(), login);

    tap(control("textSizeLargest"));
    tap(control("highContrastButton"));
    EXPECT_TRUE(control("textSizeLargest")->isChecked());
    EXPECT_FALSE(control("textSizeRegular")->isChecked());
    EXPECT_TRUE(control("highContrastButton")->isChecked());
    EXPECT_EQ(Appearance::current().textSize(), Appearance::TextSize::Largest);
    EXPECT_EQ(login->outlet<QPushButton>("key5")->font().pixelSize(), 42) << "the keys grow at once";
    EXPECT_EQ(bar().titleLabel()->font().pixelSize(), 26) << "and so does the bar";

    auto selection = logInOnScreen("1002");
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->voteInformation()->font().pixelSize(), 24);
    EXPECT_GT(rowHeight(selection->tableView()), regularRow) << "rows grow with the text";
    EXPECT_TRUE(Appearance::current().isHighContrast());

    // The visit ends (here by logging out): the next minister finds the regular look.
    tapLogout();
    ASSERT_EQ(top(), login);
    EXPECT_EQ(Appearance::current().textSize(), Appearance::TextSize::Regular);
    EXPECT_FALSE(Appearance::current().isHighContrast());
    EXPECT_TRUE(control("textSizeRegular")->isChecked());
    EXPECT_FALSE(control("highContrastButton")->isChecked());
    EXPECT_EQ(login->outlet<QPushButton>("key5")->font().pixelSize(), 28);
    EXPECT_EQ(bar().titleLabel()->font().pixelSize(), 17);
}

TEST_F(VoterLookTest, theLargestTextFitsEveryScreen) {
    tap(control("textSizeLargest"));
    expectEveryLabelFits("login");
    auto selection = logInOnScreen("1003");
    ASSERT_NE(selection, nullptr);
    expectEveryLabelFits("candidates");
    tick(*selection, 3);
    tapNext();
    answerAlert("Yes");
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    expectEveryLabelFits("confirmation");
    for (QPushButton* button : {confirmation->deleteButton(), confirmation->castButton()}) {
        EXPECT_GE(button->height(), static_cast<int>(54 * 1.5)) << "the buttons grow with their titles";
    }
    tap(confirmation->castButton());
    ASSERT_NE(std::dynamic_pointer_cast<CandidateSubmissionViewController>(top()), nullptr);
    expectEveryLabelFits("vote complete");
}

TEST_F(VoterLookTest, highContrastPutsEveryTextAtSevenToOneAndKeepsTheCheckMark) {
    tap(control("highContrastButton"));
    tap(login->outlet<QPushButton>("key9"));
    tap(login->outlet<QPushButton>("keySubmit")); // a refused number: its message shows too
    ASSERT_TRUE(login->invalidPinMessage()->isVisible());
    expectEveryTextAtSevenToOne("login");
    tap(login->outlet<QPushButton>("keyBackspace"));

    auto selection = logInOnScreen("1004");
    ASSERT_NE(selection, nullptr);
    const auto named = namedRowsOf(selection->tableView());
    tapRow(selection->tableView(), named.at(0));
    expectEveryTextAtSevenToOne("candidates");
    // The check mark: a painted mark at the row's left that stands out from the white row (3:1 and more).
    {
        TableViewWidget* table = selection->tableView();
        const QRect row = table->rectForRowAtIndexPath(named.at(0));
        const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        double strongest = 1.0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            for (int x = 0; x < 50; ++x) {
                strongest = std::max(strongest, voter::contrastRatio(image.pixelColor(x, y), Qt::white));
            }
        }
        EXPECT_GE(strongest, 3.0);
    }
    for (std::size_t i = 1; i < 3; ++i) {
        tapRow(selection->tableView(), named.at(i));
    }
    tapNext();
    expectEveryTextAtSevenToOne("partial ballot question");
    answerAlert("Yes");
    auto confirmation = selection->candidateConfirmationViewController();
    ASSERT_EQ(top(), confirmation);
    expectEveryTextAtSevenToOne("confirmation");
    tapRow(confirmation->tableView(), {0, 0});
    expectEveryTextAtSevenToOne("confirmation, a row chosen for removal");
    tap(confirmation->castButton());
    ASSERT_NE(std::dynamic_pointer_cast<CandidateSubmissionViewController>(top()), nullptr);
    expectEveryTextAtSevenToOne("vote complete");
}

} // namespace
