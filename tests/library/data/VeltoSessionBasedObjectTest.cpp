/*
 * Checks the list-row base class and the two-phase creation helper through their public behaviour.
 * A parametrised table drives both loadFromResultRow and veltoIntValue through one decimal
 * conversion. That conversion is expected to skip leading whitespace, take one optional sign, read
 * digits up to the first non-digit and clamp the result to the 32-bit range. Further tests compare
 * rows by the text from stringForComparingAndFiltering, which TextRow overrides to feed in any
 * text. The last test checks that create runs the setupObject chain once the session is attached.
 */
#include "VeltoSessionBasedObject.h"
#include "VeltoIntValue.h"
#include "VeltoPGSession.h"
#include "VeltoSessionBasedObjectListRow.h"

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>
#include <vector>

namespace {

// These are the clamping bounds: "2147483648" and longer digit runs expect int32Max, and
// "-2147483649" expects int32Min.
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();

// --- The "id" column and the decimal conversion shared by every reader of numbers

struct IdCase {
    const char* label;
    std::optional<std::string> idText; // absent: the row has no "id" column
    std::int32_t expected;
};

// Each case is checked twice, once through the row's "id" column and once through veltoIntValue.
// For example, "12ab" stops at 'a' and gives 12, while "+-3" gives 0 because only one sign may
// come before the digits.
const IdCase idCases[] = {
    {"plain", "42", 42},
    {"leading blank", " 42", 42},
    {"leading tab and line break", "\t\n 7", 7},
    {"digits then letters", "12ab", 12},
    {"letters only", "abc", 0},
    {"empty text", "", 0},
    {"missing column", std::nullopt, 0},
    {"minus sign", "-3", -3},
    {"plus sign", "+5", 5},
    {"sign without digits", "-", 0},
    {"two signs", "+-3", 0},
    {"blank between sign and digits", "- 3", 0},
    {"largest 32-bit value", "2147483647", int32Max},
    {"beyond 32 bits", "2147483648", int32Max},
    {"far beyond 32 bits", "99999999999999999999999999999999999999", int32Max},
    {"smallest 32-bit value", "-2147483648", int32Min},
    {"below 32 bits", "-2147483649", int32Min},
    {"leading zeros", "0042", 42},
    {"decimal point stops the number", "3.9", 3},
    {"non-ASCII digits are no number", "\xd9\xa3", 0},
};

class ListRowIdConversion : public ::testing::TestWithParam<IdCase> {};

TEST_P(ListRowIdConversion, loadFromResultRowReadsTheIdColumnAsADecimalInteger) {
    const IdCase& c = GetParam();
    // The row always carries a "name" column, so only the "id" column differs between cases.
    ResultRow row{{"name", "Someone"}};
    if (c.idText) {
        row["id"] = *c.idText;
    }
    auto listRow = VeltoSessionBasedObject::create<VeltoSessionBasedObjectListRow>(nullptr);
    // If the load kept the old value, every case that expects 0 would read 999 and fail.
    listRow->setID(999); // a load replaces whatever was there
    listRow->loadFromResultRow(row);
    EXPECT_EQ(listRow->ID(), c.expected);
    // The same conversion serves every other number read from a text.
    EXPECT_EQ(veltoIntValue(c.idText), c.expected);
}

// gtest accepts only letters, digits and underscores in parameter names, so every other label
// character becomes '_'. For example, "leading blank" becomes "leading_blank".
INSTANTIATE_TEST_SUITE_P(Cases, ListRowIdConversion, ::testing::ValuesIn(idCases), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.label)) {
        // The cast is needed because std::isalnum takes a value representable as unsigned char,
        // and a plain char above 127 would be negative.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
});

// --- Comparison and text of the base row

std::shared_ptr<VeltoSessionBasedObjectListRow> rowWithID(std::int32_t id) {
    auto row = VeltoSessionBasedObject::create<VeltoSessionBasedObjectListRow>(nullptr);
    row->setID(id);
    return row;
}

// IDs compare by their decimal text, so "10" sorts before "9" because '1' precedes '9' at the
// first character.
TEST(ListRowComparison, baseTextIsTheIdInDecimalAndIdsCompareAsText) {
    EXPECT_EQ(rowWithID(-3)->stringForComparingAndFiltering(), "-3");
    EXPECT_EQ(rowWithID(0)->stringForComparingAndFiltering(), "0");

    // As text, 10 sorts before 9 (and 100 before 11).
    EXPECT_EQ(rowWithID(10)->compare(*rowWithID(9)), std::weak_ordering::less);
    EXPECT_EQ(rowWithID(9)->compare(*rowWithID(10)), std::weak_ordering::greater);
    EXPECT_EQ(rowWithID(100)->compare(*rowWithID(11)), std::weak_ordering::less);
    EXPECT_EQ(rowWithID(7)->compare(*rowWithID(7)), std::weak_ordering::equivalent);
}

// Replaces the comparison text with a settable field, so compare can be tested on any text,
// including an absent one.
class TextRow : public VeltoSessionBasedObjectListRow {
public:
    using VeltoSessionBasedObjectListRow::VeltoSessionBasedObjectListRow;
    OptString text;
    OptString stringForComparingAndFiltering() const override { return text; }
};

// Both rows are built alike and differ only in their texts, so the result is compare's verdict on
// a against b.
std::weak_ordering compareTexts(OptString a, OptString b) {
    auto ra = VeltoSessionBasedObject::create<TextRow>(nullptr);
    auto rb = VeltoSessionBasedObject::create<TextRow>(nullptr);
    ra->text = std::move(a);
    rb->text = std::move(b);
    return ra->compare(*rb);
}

TEST(ListRowComparison, textsCompareByCharacterCodeCaseSensitively) {
    // Every upper-case ASCII letter before every lower-case one.
    EXPECT_EQ(compareTexts("Zoe", "adam"), std::weak_ordering::less);
    EXPECT_EQ(compareTexts("adam", "Zoe"), std::weak_ordering::greater);
    // A proper prefix sorts before the longer text.
    EXPECT_EQ(compareTexts("Ann", "Anna"), std::weak_ordering::less);
    EXPECT_EQ(compareTexts("same", "same"), std::weak_ordering::equivalent);
    // Non-ASCII letters after ASCII ones (character code order, not a locale's).
    EXPECT_EQ(compareTexts("\xc3\x89mile", "Zoe"), std::weak_ordering::greater);
    // A receiver without text compares as the same; a row without text sorts before one with text.
    EXPECT_EQ(compareTexts(std::nullopt, "Zoe"), std::weak_ordering::equivalent);
    EXPECT_EQ(compareTexts("Zoe", std::nullopt), std::weak_ordering::greater);
}

// --- Two-phase creation

struct SetupRecord {
    // Entries are appended in call order, so the test can see that the base's body runs before
    // each derived step.
    std::vector<std::string> calls;
    VeltoPGSession* sessionSeen = nullptr;
};

class RecordingObject : public VeltoSessionBasedObject {
public:
    using VeltoSessionBasedObject::VeltoSessionBasedObject;
    SetupRecord record;

protected:
    void setupObject() override {
        VeltoSessionBasedObject::setupObject();
        record.calls.push_back("RecordingObject");
        // The session is read inside setupObject to show it is already attached when setup runs.
        record.sessionSeen = session();
    }
};

class MoreDerivedObject : public RecordingObject {
public:
    using RecordingObject::RecordingObject;
    int ownState = 0;

protected:
    void setupObject() override {
        RecordingObject::setupObject();
        record.calls.push_back("MoreDerivedObject");
        // ownState is set in setup rather than in a constructor, so reading 7 proves the
        // most-derived override ran.
        ownState = 7;
    }
};

TEST(TwoPhaseCreation, setupObjectSeesTheSessionAndRunsOnceMostDerivedFirstCallingItsBase) {
    // Only the address of this session is compared against what the object reports.
    VeltoPGSession session(std::make_shared<VeltoPGConnectionSettings>());

    auto object = VeltoSessionBasedObject::create<MoreDerivedObject>(&session);
    EXPECT_EQ(object->session(), &session);
    EXPECT_EQ(object->record.sessionSeen, &session);
    // One entry per class shows setupObject ran once, and the order shows MoreDerivedObject called
    // its base before adding its own step.
    EXPECT_EQ(object->record.calls, (std::vector<std::string>{"RecordingObject", "MoreDerivedObject"}));
    EXPECT_EQ(object->ownState, 7);

    // A less-derived type runs only the chain up to itself.
    auto plain = VeltoSessionBasedObject::create<RecordingObject>(&session);
    EXPECT_EQ(plain->record.calls, (std::vector<std::string>{"RecordingObject"}));
}

} // namespace
