// The PIN pads tapped for real: the keys' limits, backspace, submit with and without a delegate, the refused
// code, and the shake's keyframes and timings (the one shake the login screen uses too).
#include "Button.h"
#include "Label.h"
#include "Velto4DigitPinPad.h"
#include "VeltoMissingMethodImplementation.h"
#include "VeltoPinPadDelegate.h"
#include "VeltoVariablePinPad.h"
#include "View.h"

#include <QAbstractAnimation>
#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records each hook call in order, with the code for isPinValid, and answers with the configured
// flags. Because `accepts` starts false, a submit is refused unless a test changes it.
class RecordingDelegate : public VeltoPinPadDelegate {
public:
    bool shouldValidatePIN() override {
        calls.push_back("shouldValidatePIN");
        return validates;
    }
    bool isPinValid(const std::string& pin) override {
        calls.push_back("isPinValid:" + pin);
        return accepts;
    }
    void validPinSubmitted() override { calls.push_back("validPinSubmitted"); }

    bool validates = true;
    bool accepts = false;
    std::vector<std::string> calls;
};

// The mask is taken from the pad's own constant rather than written out here.
const std::string bullet = Velto4DigitPinPad::maskCharacter;

class PinPadTest : public ::testing::Test {
protected:
    // Animations are turned off before each test and again after it, so the one test that turns
    // them on cannot leave them on for the next.
    void SetUp() override { View::setAnimationsEnabled(false); }
    void TearDown() override { View::setAnimationsEnabled(false); }

    template <class Pad> std::unique_ptr<Pad> makePad() {
        // The pad is shown so that QTest mouse clicks reach its buttons.
        std::unique_ptr<Pad> pad(VeltoPinPadBase::initWithFrame<Pad>(QRect(0, 0, 320, 430)));
        pad->show();
        return pad;
    }
    static void tap(QWidget* pad, const char* key) {
        // Keys are found by object name. A failed ASSERT here ends only this helper, not the
        // calling test.
        auto* button = pad->findChild<QPushButton*>(key);
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static std::vector<std::string> boxes(const Velto4DigitPinPad& pad) {
        // These are the Normal-state titles of the four digit boxes, in order.
        return {Button::titleForState(pad.pinDigit1(), ControlState::Normal),
                Button::titleForState(pad.pinDigit2(), ControlState::Normal),
                Button::titleForState(pad.pinDigit3(), ControlState::Normal),
                Button::titleForState(pad.pinDigit4(), ControlState::Normal)};
    }
    static bool messageShown(const VeltoPinPadBase& pad) { return !pad.invalidPinMessage()->isHidden(); }
};

TEST_F(PinPadTest, fourDigitPadMasksEachCharacterAndIgnoresTheFifthKey) {
    auto pad = makePad<Velto4DigitPinPad>();
    RecordingDelegate delegate;
    pad->setDelegate(&delegate);
    for (const char* key : {"key1", "key9", "key0", "key4"}) {
        tap(pad.get(), key);
    }
    EXPECT_EQ(pad->pin(), "1904");
    EXPECT_EQ(boxes(*pad), std::vector<std::string>(4, bullet));

    // The delegate's `accepts` is false, so this submit is refused and the message appears.
    tap(pad.get(), "keySubmit"); // refused: the message shows
    ASSERT_TRUE(messageShown(*pad));
    tap(pad.get(), "key7");

    EXPECT_EQ(pad->pin(), "1904") << "the fifth key changes nothing";
    EXPECT_EQ(boxes(*pad), std::vector<std::string>(4, bullet));
    EXPECT_TRUE(messageShown(*pad)) << "an ignored key does not even hide the message";
    EXPECT_TRUE(pad->pinDigit1()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the boxes only display";
}

// A screen reader hears the boxes as one text that counts the digits typed and never says them; the boxes
// themselves are no part of the tree, and the refused-code message is a notification.
TEST_F(PinPadTest, fourDigitPadReadsAsTheCountOfDigitsNeverTheDigits) {
    auto pad = makePad<Velto4DigitPinPad>();
    pad->setCodeName("Check-in code");
    // The accessible object is the container of the four boxes, not a single box.
    QAccessibleInterface* boxes = QAccessible::queryAccessibleInterface(pad->pinDigits());
    ASSERT_NE(boxes, nullptr);
    EXPECT_EQ(boxes->role(), QAccessible::StaticText);
    EXPECT_EQ(boxes->childCount(), 0);
    EXPECT_TRUE(boxes->actionInterface() == nullptr || boxes->actionInterface()->actionNames().isEmpty());
    EXPECT_EQ(boxes->text(QAccessible::Name), "Check-in code, no digits typed");
    // Digits that no count contains, so that any of them in the name is a digit read out.
    const char* keys[] = {"key7", "key8", "key9", "key6"};
    for (int typed = 1; typed <= 4; ++typed) {
        tap(pad.get(), keys[typed - 1]);
        const QString name = boxes->text(QAccessible::Name);
        EXPECT_EQ(name, QStringLiteral("Check-in code, %1 of 4 digits typed").arg(typed));
        EXPECT_FALSE(name.contains(QRegularExpression(QStringLiteral("[6-9]")))) << name.toStdString();
    }
    // One backspace clears all four digits, so the name returns to its empty form.
    tap(pad.get(), "keyBackspace");
    EXPECT_EQ(boxes->text(QAccessible::Name), "Check-in code, no digits typed");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pad->invalidPinMessage())->role(), QAccessible::Notification);
}

TEST_F(PinPadTest, fourDigitPadChecksTheLimitBeforeAppendingSoAWideKeyAtThreeIsTakenWhole) {
    auto pad = makePad<Velto4DigitPinPad>();
    tap(pad.get(), "key1");
    tap(pad.get(), "key2");
    tap(pad.get(), "key3");
    QPushButton wideKey(QStringLiteral("56"));
    wideKey.setObjectName(QStringLiteral("wideKey"));
    // Key handling is called directly with a button titled "56", as if one key carried two
    // characters.
    pad->pinPadKeypress(&wideKey);
    // The length is 3 before the key, under the limit of 4, so both characters are appended,
    // giving 5 characters.
    EXPECT_EQ(pad->pin(), "12356");
    EXPECT_EQ(boxes(*pad), std::vector<std::string>(4, bullet));
}

// Backspace clears the whole code on both pads, also when it is empty, and hides a refused-code message.
TEST_F(PinPadTest, backspaceClearsTheWholeCodeRedrawsAndHidesTheMessage) {
    auto four = makePad<Velto4DigitPinPad>();
    auto variable = makePad<VeltoVariablePinPad>();
    RecordingDelegate delegate;
    // Both pads are driven through the base class with one delegate. Its recorded calls pile up
    // but are not checked here.
    for (VeltoPinPadBase* pad :
         {static_cast<VeltoPinPadBase*>(four.get()), static_cast<VeltoPinPadBase*>(variable.get())}) {
        pad->setDelegate(&delegate);
        tap(pad, "key5");
        tap(pad, "key6");
        tap(pad, "key7");
        // This submit is refused, since the delegate does not accept, so the message shows before
        // backspace.
        tap(pad, "keySubmit");
        ASSERT_TRUE(messageShown(*pad));
        tap(pad, "keyBackspace");
        EXPECT_EQ(pad->pin(), "");
        EXPECT_FALSE(messageShown(*pad));
        tap(pad, "keyBackspace");
        EXPECT_EQ(pad->pin(), "") << "backspace on an empty code leaves it empty";
    }
    // Checked after the loop: both pads have redrawn an empty code.
    EXPECT_EQ(boxes(*four), std::vector<std::string>(4, ""));
    EXPECT_EQ(Button::titleForState(variable->pinDisplay(), ControlState::Normal), "");
}

TEST_F(PinPadTest, variablePadTakesAnyNumberOfKeysAndShowsThemInClearOnItsDisplayButton) {
    auto pad = makePad<VeltoVariablePinPad>();
    QPushButton* display = pad->pinDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->parentWidget()->objectName(), "pinDisplay") << "the button sits in the display area";
    EXPECT_EQ(display->geometry(), QRect(10, 0, 300, 70));
    EXPECT_FALSE(display->isEnabled()) << "it only displays";
    EXPECT_EQ(Button::titleColorForState(display, ControlState::Normal), Color::blackColor());
    EXPECT_EQ(display->font().pixelSize(), 34);
    EXPECT_EQ(View::cornerRadius(display->parentWidget()), 10.0) << "the display area is rounded";

    std::string typed;
    // Twelve taps give "012345678901", far past four digits.
    for (int i = 0; i < 12; ++i) {
        const std::string key = "key" + std::to_string(i % 10);
        tap(pad.get(), key.c_str());
        typed += std::to_string(i % 10);
    }
    EXPECT_EQ(pad->pin(), typed);
    EXPECT_EQ(Button::titleForState(display, ControlState::Normal), typed);
}

// --- Submit

struct SubmitCase {
    const char* label;
    bool hasDelegate;
    bool validates;
    bool accepts;
    std::vector<std::string> calls;
    bool refused; // message shown and shaken
};

// Joins the fixture's setup and helpers with one SubmitCase per instance.
class PinPadSubmit : public PinPadTest, public ::testing::WithParamInterface<SubmitCase> {};

TEST_P(PinPadSubmit, asksTheDelegateInOrderAndKeepsTheCode) {
    const SubmitCase& c = GetParam();
    auto pad = makePad<Velto4DigitPinPad>();
    RecordingDelegate delegate;
    delegate.validates = c.validates;
    delegate.accepts = c.accepts;
    if (c.hasDelegate) {
        pad->setDelegate(&delegate);
    }
    tap(pad.get(), "key4");
    tap(pad.get(), "key2");

    tap(pad.get(), "keySubmit");

    // With no delegate nothing is asked. If shouldValidatePIN answers no, asking stops there. An
    // accepted code adds validPinSubmitted, and a refused one stops after isPinValid.
    EXPECT_EQ(delegate.calls, c.calls);
    EXPECT_EQ(messageShown(*pad), c.refused);
    EXPECT_EQ(View::shakeCount(pad.get()), c.refused ? 1 : 0);
    EXPECT_EQ(pad->pin(), "42") << "a submit never clears the code";
    // Two digits typed: two masked boxes, then two empty ones.
    EXPECT_EQ(boxes(*pad), (std::vector<std::string>{bullet, bullet, "", ""}));
}

INSTANTIATE_TEST_SUITE_P(
    Delegates, PinPadSubmit,
    ::testing::Values(
        SubmitCase{"noDelegate", false, true, true, {}, false},
        SubmitCase{"shouldValidateNo", true, false, true, {"shouldValidatePIN"}, false},
        SubmitCase{"accepted", true, true, true, {"shouldValidatePIN", "isPinValid:42", "validPinSubmitted"}, false},
        SubmitCase{"refused", true, true, false, {"shouldValidatePIN", "isPinValid:42"}, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PinPadTest, emptyCodeIsPassedToTheDelegateLikeAnyOther) {
    auto pad = makePad<VeltoVariablePinPad>();
    RecordingDelegate delegate;
    pad->setDelegate(&delegate);
    tap(pad.get(), "keySubmit");
    // The empty code reaches isPinValid as an empty string, so the call is recorded as
    // "isPinValid:".
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"shouldValidatePIN", "isPinValid:"}));
}

TEST_F(PinPadTest, refusedCodeStaysShownUntilTheNextKeyHidesTheMessageAndAppends) {
    auto pad = makePad<VeltoVariablePinPad>();
    RecordingDelegate delegate;
    pad->setDelegate(&delegate);
    tap(pad.get(), "key8");
    tap(pad.get(), "keySubmit");

    EXPECT_EQ(Button::titleForState(pad->pinDisplay(), ControlState::Normal), "8");
    EXPECT_TRUE(messageShown(*pad));
    EXPECT_EQ(Label::numberOfLines(pad->invalidPinMessage()), 0) << "as many lines as the message needs";
    EXPECT_TRUE(Label::adjustsFontSizeToFitWidth(pad->invalidPinMessage()));

    // The next key both hides the message and appends to the kept code, giving "81".
    tap(pad.get(), "key1");
    EXPECT_FALSE(messageShown(*pad));
    EXPECT_EQ(Button::titleForState(pad->pinDisplay(), ControlState::Normal), "81");
}

TEST_F(PinPadTest, setUpLeavesTheCodeEmptyAndUndrawnAndResetDrawsIt) {
    auto pad = makePad<Velto4DigitPinPad>();
    EXPECT_EQ(pad->pin(), "");
    EXPECT_EQ(pad->pinPrompt()->objectName(), "pinPrompt");
    EXPECT_EQ(View::cornerRadius(pad->pinDisplay()), 10.0);
    EXPECT_TRUE(View::clipsToBounds(pad->pinDisplay()));
    EXPECT_FALSE(pad->pinDigit1()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "not drawn before a key";
    pad->awakeFromNib(); // a second set-up, as from a layout, changes nothing
    // After a second awakeFromNib there is still exactly one content widget.
    EXPECT_EQ(pad->findChildren<QWidget*>(QStringLiteral("pinPadContent")).size(), 1);
    tap(pad.get(), "key3");
    // Reset empties the code and redraws, so the boxes lose their masks.
    pad->resetPinPad();
    EXPECT_EQ(pad->pin(), "");
    EXPECT_EQ(boxes(*pad), std::vector<std::string>(4, ""));
}

// --- A pad that leaves out a hook fails at its first use, naming the hook

class IncompletePad : public VeltoPinPadBase {
public:
    using VeltoPinPadBase::VeltoPinPadBase;
};

TEST_F(PinPadTest, baseHooksRaiseMissingMethodImplementationWithTheirReasons) {
    // IncompletePad overrides none of the hooks, so each call lands in the base class.
    IncompletePad pad;
    pad.setObjectName(QStringLiteral("incompletePad"));
    const std::vector<std::pair<std::function<void()>, std::string>> hooks = {
        {[&] { pad.setupView(); }, "addPinDisplay must be implemented in the VeltoPinPadBase subclass"},
        {[&] { pad.drawPin(); }, "drawPin must be implemented in the VeltoPinPadBase subclass"},
        {[&] { pad.allowPadKeypress(); }, "allowPadKeypress must be implemented in the VeltoPinPadBase subclass"},
        {[&] { pad.updatePinFromBackspace(); },
         "updatePinFromBackspace must be implemented in the VeltoPinPadBase subclass"},
    };
    for (const auto& [call, reason] : hooks) {
        try {
            call();
            // Reached only if the call returned normally. Any other exception type is not caught
            // and ends the test.
            ADD_FAILURE() << "no exception for: " << reason;
        } catch (const VeltoMissingMethodImplementation& e) {
            EXPECT_STREQ(e.name(), "Missing method implementation");
            EXPECT_EQ(std::string(e.reason()), reason);
        }
    }
}

// --- The shake: read off the running animation at its keyframes

TEST_F(PinPadTest, refusedCodeShakesThePadSevenPointsEachWayTwiceThenBackInFiftyMilliseconds) {
    auto pad = makePad<Velto4DigitPinPad>();
    RecordingDelegate delegate;
    pad->setDelegate(&delegate);
    // Animations are enabled before the submit, so the refusal starts a real animation instead of
    // finishing at once.
    View::setAnimationsEnabled(true);

    tap(pad.get(), "keySubmit");

    EXPECT_EQ(View::transform(pad.get()).dx(), -7.0) << "at once, before the first frame";
    QPointer<QVariantAnimation> shake = pad->findChild<QVariantAnimation*>(QStringLiteral("jovShake"));
    ASSERT_TRUE(shake);
    // 4 × 70 + 50 = 330 ms.
    EXPECT_EQ(shake->duration(), 330) << "four legs of 70 ms, then 50 ms back";
    // Pausing stops the clock, so setCurrentTime alone sets the frame read below.
    shake->pause();
    struct Frame {
        int ms;
        double x;
    };
    // The four 70 ms legs swing between -7 and +7, so each leg's midpoint (35, 245) is 0. At 305
    // ms the pad is halfway through the 50 ms leg from +7 to 0, which gives 3.5.
    for (const Frame& frame : {Frame{0, -7.0}, Frame{35, 0.0}, Frame{70, 7.0}, Frame{140, -7.0}, Frame{210, 7.0},
                               Frame{245, 0.0}, Frame{280, -7.0}, Frame{305, 3.5}}) {
        shake->setCurrentTime(frame.ms);
        EXPECT_NEAR(View::transform(pad.get()).dx(), frame.x, 0.2) << "at " << frame.ms << " ms";
    }
    shake->setCurrentTime(281);
    EXPECT_GT(View::transform(pad.get()).dx(), 6.5) << "the last leg starts from +7, where the swing left it";
    shake->resume();
    // Resumed, the animation runs to its end and is deleted within 3 s, leaving the pad
    // untransformed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shake.isNull(); }, 3000));
    EXPECT_TRUE(View::transform(pad.get()).isIdentity());
}

} // namespace
