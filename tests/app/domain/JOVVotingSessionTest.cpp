/*
 * Checks how VotingSessionData reads the current voting session, first from hand-made answer rows
 * and then from the reference server after setup SQL changes its answer. Further tests check that
 * every read sends a new statement and that the session hands out a single minister. The
 * parameterised cases are named by passing their labels through caseName.
 */
#include "DomainTestSupport.h"
#include "Minister.h"
#include "VotingSessionData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// --- Reading one answer row: only "t" opens voting; numbers read as decimals; the name as it stands

struct RowCase {
    const char* label;
    // nullopt stands for no answer row at all, unlike a row whose columns are empty.
    std::optional<ResultRow> row;
    bool open;
    std::int32_t allowed;
    std::int32_t round;
    OptString committee;
};
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.label;
}

// Builds a row under the four column names the reader uses; the defaults match the demo election's
// open session.
ResultRow answer(const std::string& open, const std::string& allowed = "5", const std::string& round = "1",
                 const std::string& committee = "Executive Committee") {
    return {
        {"votingopen", open}, {"pitotalallowed", allowed}, {"piroundnumber", round}, {"pccommitteename", committee}};
}

// Only the exact text "t" opens voting, so "true" and "T" do not. " 12" still reads as 12. Empty
// columns give 0 and an empty committee name, while a missing row or missing columns give no
// committee name at all.
const RowCase rowCases[] = {
    {"t opens", answer("t"), true, 5, 1, "Executive Committee"},
    {"f is closed", answer("f"), false, 5, 1, "Executive Committee"},
    {"true is closed", answer("true"), false, 5, 1, "Executive Committee"},
    {"upper case T is closed", answer("T"), false, 5, 1, "Executive Committee"},
    {"empty text is closed", answer(""), false, 5, 1, "Executive Committee"},
    {"numbers as decimals", answer("t", "3", " 12"), true, 3, 12, "Executive Committee"},
    {"NULL columns", answer("", "", "", ""), false, 0, 0, ""},
    {"no row", std::nullopt, false, 0, 0, std::nullopt},
    {"columns missing", ResultRow{{"other", "t"}}, false, 0, 0, std::nullopt},
};

class VotingSessionDataFromRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(VotingSessionDataFromRow, readsTheFourColumns) {
    const RowCase& c = GetParam();
    VotingSessionData data = VotingSessionData::fromResultRow(c.row);
    EXPECT_EQ(data.votingOpen(), c.open);
    EXPECT_EQ(data.totalAllowed(), c.allowed);
    EXPECT_EQ(data.roundNumber(), c.round);
    EXPECT_EQ(data.committeeName(), c.committee);
}

// caseName turns labels into valid test names, for example "t opens" into "t_opens".
INSTANTIATE_TEST_SUITE_P(Cases, VotingSessionDataFromRow, ::testing::ValuesIn(rowCases),
                         [](const auto& info) { return caseName(info.param.label); });

// --- The current session as the reference server reports it

struct ServerCase {
    const char* label;
    const char* setupSql; // run as superuser in the test's own database; may be empty
    bool open;
    std::int32_t allowed;
    std::int32_t round;
    OptString committee;
};
void PrintTo(const ServerCase& c, std::ostream* os) {
    *os << c.label;
}

// With no session marked current, the answer matches the no-row case. Replacing
// vote.get_current_session makes the server return NULLs, giving an empty committee name, or two
// rows, of which the reader keeps the last.
const ServerCase serverCases[] = {
    {"demo election open", "", true, 5, 1, "Executive Committee"},
    {"voting closed", "UPDATE vote.voting_session SET voting_open = false WHERE is_current", false, 5, 1,
     "Executive Committee"},
    {"allowance 2 in round 3", "UPDATE vote.voting_session SET total_allowed = 2, round_number = 3 WHERE is_current",
     true, 2, 3, "Executive Committee"},
    {"no current session", "UPDATE vote.voting_session SET voting_open = false, is_current = false", false, 0, 0,
     std::nullopt},
    {"NULL in every column",
     "CREATE OR REPLACE FUNCTION vote.get_current_session() RETURNS TABLE (pitotalallowed integer, piroundnumber "
     "integer, pccommitteename text, votingopen boolean) LANGUAGE sql AS "
     "$$ SELECT NULL::integer, NULL::integer, NULL::text, NULL::boolean $$",
     false, 0, 0, ""},
    {"two rows: the last counts",
     "CREATE OR REPLACE FUNCTION vote.get_current_session() RETURNS TABLE (pitotalallowed integer, piroundnumber "
     "integer, pccommitteename text, votingopen boolean) LANGUAGE sql AS "
     "$$ SELECT 1, 1, 'First Committee', false UNION ALL SELECT 4, 2, 'Second Committee', true $$",
     true, 4, 2, "Second Committee"},
};

class CurrentSession : public ::testing::TestWithParam<ServerCase> {};

TEST_P(CurrentSession, votingSessionDataReadsTheServersAnswer) {
    const ServerCase& c = GetParam();
    // A fresh election per case keeps a replaced server function from reaching the other cases.
    DemoElection election;
    if (*c.setupSql != '\0') {
        election.db.superQuery(c.setupSql);
    }
    // Capture starts after the setup, so only the session's own statement is recorded.
    LogCapture log;
    VotingSessionData data = election.session.votingSessionData();
    EXPECT_EQ(data.votingOpen(), c.open);
    EXPECT_EQ(data.totalAllowed(), c.allowed);
    EXPECT_EQ(data.roundNumber(), c.round);
    EXPECT_EQ(data.committeeName(), c.committee);
    EXPECT_EQ(executedStatements(log), std::vector<std::string>{"SELECT * FROM vote.get_current_session()"});
    // NULL or two-row answers still raise no SQL error at the delegate.
    EXPECT_EQ(election.delegate.sqlErrors.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentSession, ::testing::ValuesIn(serverCases),
                         [](const auto& info) { return caseName(info.param.label); });

TEST(CurrentSession, everyReadAsksTheServerAgain) {
    DemoElection election;
    LogCapture log;
    VotingSessionData before = election.session.votingSessionData();
    election.db.superQuery("UPDATE vote.voting_session SET voting_open = false WHERE is_current");
    VotingSessionData after = election.session.votingSessionData();

    // VotingSessionData holds the values it was read with, so the closing of voting does not reach
    // the earlier record.
    EXPECT_TRUE(before.votingOpen()); // the record read first keeps what it was told
    EXPECT_FALSE(after.votingOpen());
    // Two reads send two statements, so no answer is cached.
    EXPECT_EQ(executedStatements(log).size(), 2u);
}

// --- The session's one minister

TEST(SessionMinister, isCreatedOnceBoundToTheSessionWithoutAStatement) {
    DemoElection election;
    LogCapture log;
    std::shared_ptr<Minister> first = election.session.minister();
    std::shared_ptr<Minister> second = election.session.minister();

    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->session(), &election.session);
    // A new minister has no id, name or ballot until a lookup fills them.
    EXPECT_EQ(first->id(), std::nullopt);
    EXPECT_EQ(first->name(), std::nullopt);
    EXPECT_EQ(first->ballot_ID(), std::nullopt);
    // Creating the minister sends nothing to the server.
    EXPECT_TRUE(statementLines(log).empty());
}

} // namespace
