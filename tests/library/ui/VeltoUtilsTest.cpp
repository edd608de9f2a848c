// The one-button message alert and the device questions.
#include "VeltoDeviceUtils.h"
#include "VeltoMessagingUtils.h"

#include "AlertPresenter.h"
#include "AlertView.h"
#include "Application.h"
#include "Device.h"
#include "TestPlatform.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Each test constructs its own TestPlatform before the body and destroys it afterwards.
class MessagingTest : public ::testing::Test {
protected:
    AlertPresenter& presenter() { return AlertPresenter::shared(); }
    TestPlatform m_platform;
};

// The call does not block: the alert is already up when it returns. It has one "OK" button and no
// delegate, so clicking that button only dismisses it.
TEST_F(MessagingTest, errorMessageIsAnOkOnlyAlertShownWithoutWaiting) {
    VeltoMessagingUtils::displayErrorMessage("Voting is currently closed.", "Error");
    auto alert = presenter().visibleAlert();
    ASSERT_NE(alert, nullptr) << "the call returned with the alert up";
    EXPECT_EQ(alert->title(), "Error");
    EXPECT_EQ(alert->message(), "Voting is currently closed.");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->delegate(), nullptr) << "nobody hears the answer";
    EXPECT_EQ(presenter().titleLabel()->text(), "Error");
    EXPECT_EQ(presenter().messageLabel()->text(), "Voting is currently closed.");
    EXPECT_EQ(presenter().button(0)->text(), "OK");
    EXPECT_EQ(presenter().button(1), nullptr);

    QTest::mouseClick(presenter().button(0), Qt::LeftButton);
    EXPECT_EQ(presenter().visibleAlert(), nullptr);
}

// The second message waits behind the first and shows only after the first one's OK is clicked.
TEST_F(MessagingTest, messagesQueueInTheOrderTheyWereShown) {
    VeltoMessagingUtils::displayErrorMessage("first", "Database Connection Error");
    VeltoMessagingUtils::displayErrorMessage("second", "SQL Error Occurred");
    EXPECT_EQ(presenter().titleLabel()->text(), "Database Connection Error");
    QTest::mouseClick(presenter().button(0), Qt::LeftButton);
    EXPECT_EQ(presenter().titleLabel()->text(), "SQL Error Occurred");
    EXPECT_EQ(presenter().messageLabel()->text(), "second");
}

// A nullopt text hides its label. The OK button shows in both cases, so the alert can always be
// closed.
TEST_F(MessagingTest, absentMessageShowsTheTitleAndAbsentTitleTheMessage) {
    VeltoMessagingUtils::displayErrorMessage(std::nullopt, "Error");
    EXPECT_TRUE(presenter().titleLabel()->isVisible());
    EXPECT_FALSE(presenter().messageLabel()->isVisible());
    EXPECT_TRUE(presenter().button(0)->isVisible());
    QTest::mouseClick(presenter().button(0), Qt::LeftButton);

    VeltoMessagingUtils::displayErrorMessage("Only the message", std::nullopt);
    EXPECT_FALSE(presenter().titleLabel()->isVisible());
    EXPECT_TRUE(presenter().messageLabel()->isVisible());
    EXPECT_EQ(presenter().messageLabel()->text(), "Only the message");
}

// Each case gives an idiom and the expected answers of the two device questions.
struct IdiomCase {
    UserInterfaceIdiom idiom;
    bool pad;
    bool phone;
};

class DeviceIdiomTest : public ::testing::TestWithParam<IdiomCase> {
protected:
    // The phone idiom is restored after each case so that later tests do not inherit Pad or
    // Unspecified.
    void TearDown() override { Device::setUserInterfaceIdiom(UserInterfaceIdiom::Phone); }
};

TEST_P(DeviceIdiomTest, answersFromTheDevicesIdiom) {
    Device::setUserInterfaceIdiom(GetParam().idiom);
    EXPECT_EQ(VeltoDeviceUtils::isiPad(), GetParam().pad);
    EXPECT_EQ(VeltoDeviceUtils::isiPhone(), GetParam().phone);
}

// Unspecified answers false to both questions, so the two are not simply opposites.
INSTANTIATE_TEST_SUITE_P(Idioms, DeviceIdiomTest,
                         ::testing::Values(IdiomCase{UserInterfaceIdiom::Phone, false, true},
                                           IdiomCase{UserInterfaceIdiom::Pad, true, false},
                                           IdiomCase{UserInterfaceIdiom::Unspecified, false, false}));

// With no Application nothing can be opened. Only after "tel" is registered does dialing count as
// possible.
TEST(DeviceUtilsTest, dialsOnlyWhereTheTelSchemeOpens) {
    EXPECT_FALSE(VeltoDeviceUtils::canDialPhoneNumbers()) << "no application: nothing opens";
    Application application(std::make_unique<ApplicationDelegate>());
    EXPECT_FALSE(VeltoDeviceUtils::canDialPhoneNumbers());
    application.registerURLScheme("tel");
    EXPECT_TRUE(VeltoDeviceUtils::canDialPhoneNumbers());
}

// The connection alert ends the database library's words as one sentence, however they end: a line break of
// their own, a question, a full stop. Never a "." on a line of its own, never two stops.
TEST(ConnectionErrorMessage, endsTheLibrarysWordsAsOneSentence) {
    // The host string is spliced in after "connecting to " and followed by ": ", before the
    // library's words.
    const std::string start =
        "Please bring this device to a Velto representative.\n\nThere was an error connecting to db on 10.0.0.1: ";
    // Traces: "timeout expired\n" loses the break and gains ".". "…shutting down.\n\n" loses both
    // breaks and keeps its own stop. The question loses only its final break, with no stop added
    // after "?". "" becomes ".".
    const std::pair<std::string, std::string> cases[] = {
        {"connection to server at \"10.0.0.1\", port 9567 failed: Connection refused\n\tIs the server running on "
         "that host and accepting TCP/IP connections?\n",
         "connection to server at \"10.0.0.1\", port 9567 failed: Connection refused\n\tIs the server running on "
         "that host and accepting TCP/IP connections?"},
        {"timeout expired\n", "timeout expired."},
        {"the database system is shutting down.\n\n", "the database system is shutting down."},
        {"no answer", "no answer."},
        {"", "."},
    };
    // The raw error is streamed into the failure message so a failing case can be identified.
    for (const auto& [error, shown] : cases) {
        EXPECT_EQ(VeltoMessagingUtils::connectionErrorMessage("db on 10.0.0.1", error), start + shown) << error;
    }
}

} // namespace
