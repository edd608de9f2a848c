/*
 * Tests the Minister's lookup by file number, eligibility check, vote submission, ballot deletion
 * and check-in-code entry against a demo election. Each MinisterTest gets a fresh DemoElection and
 * a Minister from its session; LogCapture records the statement lines, so tests check exactly
 * which statements were sent and what they reveal, while superValue and superQuery read or alter
 * the server's state directly. Parameterized suites run one check over tables of not-found,
 * refused and eligibility cases. Within a test order matters: a minister is looked up before
 * canVote, and canVote must give a ballot key before submission or deletion sends anything.
 */
#include "Minister.h"
#include "CandidateList.h"
#include "DomainTestSupport.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>

namespace {

// The logged lookup is this prefix with the file number appended as typed and unquoted, for
// example "001002" gives "... ministerfilenumber = 001002".
const std::string lookupQuery =
    "SELECT ID, firstname || ' ' || lastname AS Name FROM fmIndividual WHERE ministerfilenumber = ";

class MinisterTest : public ::testing::Test {
protected:
    // Reads the id with the superuser connection, so the expected value does not come from the
    // code under test.
    std::string idOfFileNumber(int fileNumber) const {
        return election.superValue("SELECT id FROM fmindividual WHERE ministerfilenumber = " +
                                   std::to_string(fileNumber));
    }
    // A looked-up minister with an open ballot, ready to vote.
    void openBallotFor(const std::string& fileNumber) {
        // The lookup must succeed before canVote, which needs the minister's id.
        ASSERT_TRUE(minister->lookupMinisterwithPin(fileNumber));
        OptString error;
        ASSERT_TRUE(minister->canVote(error)) << error.value_or("<absent>");
    }

    DemoElection election;
    // Declared after election, so the session it comes from is already constructed.
    std::shared_ptr<Minister> minister = election.session.minister();
};

// --- Lookup by file number

TEST_F(MinisterTest, lookupFindsTheMinisterByTheDigitsAsTyped) {
    LogCapture log;
    EXPECT_TRUE(minister->lookupMinisterwithPin("1001"));
    EXPECT_EQ(minister->id(), idOfFileNumber(1001));
    EXPECT_EQ(minister->name(), "Aisha Bello");

    // Leading zeros pass the zero test and go to the server as typed; the number is the same.
    EXPECT_TRUE(minister->lookupMinisterwithPin("001002"));
    EXPECT_EQ(minister->id(), idOfFileNumber(1002));
    EXPECT_EQ(minister->name(), "Bernard Okoro");

    // Exactly two statements, in order, each with the digits unchanged, leading zeros included.
    EXPECT_EQ(executedStatements(log), (std::vector<std::string>{lookupQuery + "1001", lookupQuery + "001002"}));
}

struct NotFoundCase {
    const char* label;
    const char* fileNumber;
};
void PrintTo(const NotFoundCase& c, std::ostream* os) {
    *os << c.label;
}

class LookupNotFound : public MinisterTest, public ::testing::WithParamInterface<NotFoundCase> {};

// A first lookup sets a known minister, so the failed one can be seen to leave it in place.
TEST_P(LookupNotFound, sendsTheQueryAndKeepsThePreviousMinister) {
    ASSERT_TRUE(minister->lookupMinisterwithPin("1003"));
    LogCapture log;
    EXPECT_FALSE(minister->lookupMinisterwithPin(GetParam().fileNumber));
    EXPECT_EQ(minister->id(), idOfFileNumber(1003));
    EXPECT_EQ(minister->name(), "Carmen Diaz");
    EXPECT_EQ(executedStatements(log), std::vector<std::string>{lookupQuery + GetParam().fileNumber});
    EXPECT_TRUE(election.delegate.sqlErrors.empty()); // a long number is compared, not an error
    // A lookup that finds no row is not a lost connection: the session stays connected.
    EXPECT_TRUE(election.session.isConnected());
}

const NotFoundCase notFoundCases[] = {
    {"unknown number", "9999"},
    {"forty digits", "1234567890123456789012345678901234567890"},
};
INSTANTIATE_TEST_SUITE_P(Cases, LookupNotFound, ::testing::ValuesIn(notFoundCases),
                         [](const auto& info) { return caseName(info.param.label); });

struct RefusedCase {
    const char* label;
    // A std::string rather than const char*, so the embedded NUL case keeps all six characters.
    std::string fileNumber;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.label;
}

class LookupRefused : public MinisterTest, public ::testing::WithParamInterface<RefusedCase> {};

// A refused file number never reaches the server: not even a statement line is logged.
TEST_P(LookupRefused, sendsNothingAndKeepsThePreviousMinister) {
    ASSERT_TRUE(minister->lookupMinisterwithPin("1004"));
    LogCapture log;
    EXPECT_FALSE(minister->lookupMinisterwithPin(GetParam().fileNumber));
    // The front line is streamed only when the expectation fails, that is when the list is not
    // empty, so front is never called on an empty list.
    EXPECT_TRUE(statementLines(log).empty()) << statementLines(log).front();
    EXPECT_EQ(minister->id(), idOfFileNumber(1004));
    EXPECT_EQ(minister->name(), "David Achterberg");
    EXPECT_TRUE(election.session.isConnected());
}

// Every input here is an all-zero number or contains something other than ASCII digits: signs,
// blanks, line breaks, other scripts' digits, SQL text or a NUL.
const RefusedCase refusedCases[] = {
    {"zero value", "0000"},
    {"empty", ""},
    {"letters only", "abc"},
    {"leading blank", " 1001"},
    {"trailing line break", "1001\n"},
    {"plus sign", "+1001"},
    {"minus sign", "-1001"},
    {"digits then letters", "1001a"},
    {"fullwidth digits", "\xef\xbc\x91\xef\xbc\x90\xef\xbc\x90\xef\xbc\x91"},
    {"arabic indic digits", "\xd9\xa1\xd9\xa0\xd9\xa0\xd9\xa1"},
    {"SQL after the number", "1001 OR 1=1"},
    {"second statement", "1001; DELETE FROM vote.ballot"},
    {"comment", "1001--"},
    {"embedded NUL", std::string("1001\0"
                                 "5",
                                 6)},
};
INSTANTIATE_TEST_SUITE_P(Cases, LookupRefused, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return caseName(info.param.label); });

TEST_F(MinisterTest, lookupUsesTheLastOfSeveralRowsAndAMissingNamePartGivesAnEmptyName) {
    // Dropping the uniqueness constraint lets two rows share 1005, so the lookup has more than one
    // row to choose from.
    election.db.superQuery("ALTER TABLE fmindividual DROP CONSTRAINT fmindividual_ministerfilenumber_key");
    const std::string secondId = election.superValue(
        "INSERT INTO fmindividual (firstname, lastname, ministerfilenumber) VALUES ('Second', 'Holder', 1005) "
        "RETURNING id");
    EXPECT_TRUE(minister->lookupMinisterwithPin("1005"));
    EXPECT_EQ(minister->id(), secondId);
    EXPECT_EQ(minister->name(), "Second Holder");

    // In SQL, NULL || ' ' || 'Lone' is NULL, so the Name column is NULL and the minister's name
    // comes back as empty text.
    const std::string loneId = election.superValue(
        "INSERT INTO fmindividual (firstname, lastname, ministerfilenumber) VALUES (NULL, 'Lone', 1099) RETURNING id");
    EXPECT_TRUE(minister->lookupMinisterwithPin("1099"));
    EXPECT_EQ(minister->id(), loneId);
    EXPECT_EQ(minister->name(), "");
}

// --- Eligibility

enum class BallotKey { ServerKey, EmptyText };

// setupSql is empty when the demo's state already gives the case; ballot says whether a digit key
// from the server or empty text is expected.
struct EligibilityCase {
    const char* label;
    const char* setupSql;
    bool mayVote;
    const char* message;
    BallotKey ballot;
};
void PrintTo(const EligibilityCase& c, std::ostream* os) {
    *os << c.label;
}

class Eligibility : public MinisterTest, public ::testing::WithParamInterface<EligibilityCase> {};

TEST_P(Eligibility, setsTheBallotKeyAndTheMessageFromTheAnswer) {
    const EligibilityCase& c = GetParam();
    ASSERT_TRUE(minister->lookupMinisterwithPin("1006"));
    // Skips the setup for the accepted case, whose setupSql is empty.
    if (*c.setupSql != '\0') {
        election.db.superQuery(c.setupSql);
    }
    // Preset, like the error below, so each case shows the check overwrote both.
    minister->setBallot_ID("earlier"); // every check replaces the key
    OptString error = "earlier";
    LogCapture log;

    EXPECT_EQ(minister->canVote(error), c.mayVote);
    EXPECT_EQ(error, c.message); // written on success too
    // One statement per check, with the minister's id placed unquoted between the parentheses.
    EXPECT_EQ(executedStatements(log),
              std::vector<std::string>{"SELECT * FROM vote.can_minister_login_to_vote(" + *minister->id() + ")"});
    // The key is present in every case: a refusal leaves empty text, not nullopt.
    ASSERT_TRUE(minister->ballot_ID().has_value());
    if (c.ballot == BallotKey::ServerKey) {
        EXPECT_TRUE(Minister::isDecimalDigits(*minister->ballot_ID())) << *minister->ballot_ID();
        EXPECT_EQ(election.superValue("SELECT ballot_cast FROM " + storedBallot(*minister->ballot_ID())),
                  "f"); // the check opened the ballot
    } else {
        EXPECT_EQ(minister->ballot_ID(), "");
        // Cleared so only statements from the deletion are checked.
        log.clear();
        minister->deleteBallot(); // no key, nothing to delete
        EXPECT_TRUE(statementLines(log).empty());
    }
}

// The last case replaces the server function to answer false with a NULL key and NULL message; the
// expected message "" shows a NULL message arrives as empty text.
const EligibilityCase eligibilityCases[] = {
    {"accepted", "", true, "", BallotKey::ServerKey},
    {"refused voting closed", "UPDATE vote.voting_session SET voting_open = false WHERE is_current", false,
     "Voting is closed.", BallotKey::EmptyText},
    {"refused not a voter",
     "DELETE FROM vote.voter WHERE individual_id = (SELECT id FROM fmindividual WHERE ministerfilenumber = 1006)",
     false, "You are not on the list of voters for this vote.", BallotKey::EmptyText},
    {"refused without a message",
     "CREATE OR REPLACE FUNCTION vote.can_minister_login_to_vote(p_minister_id numeric) RETURNS TABLE "
     "(ministercanvote boolean, ballotid bigint, errormessage text) LANGUAGE sql AS "
     "$$ SELECT false, NULL::bigint, NULL::text $$",
     false, "", BallotKey::EmptyText},
};
INSTANTIATE_TEST_SUITE_P(Cases, Eligibility, ::testing::ValuesIn(eligibilityCases),
                         [](const auto& info) { return caseName(info.param.label); });

// The minister has no id yet, so the check fails, writes nullopt to the error and leaves no key.
TEST_F(MinisterTest, withoutALookupNeitherCheckNorSubmissionSendsAnything) {
    LogCapture log;
    OptString error = "earlier";
    EXPECT_FALSE(minister->canVote(error));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_EQ(minister->ballot_ID(), std::nullopt);

    error = "earlier";
    EXPECT_FALSE(minister->submitVoteForCandidates(nullptr, error));
    EXPECT_EQ(error, std::nullopt);
    minister->deleteBallot();
    EXPECT_TRUE(statementLines(log).empty());
}

// A minister's id and a ballot key come from the server, but enter statements unquoted: whatever answered
// in the server's place, anything but a run of digits is never sent.
TEST_F(MinisterTest, serverGivenValuesThatAreNotDigitsAreNeverPutIntoAStatement) {
    // Each value is set as both the id and the ballot key, so the check, the submission and the
    // deletion all meet it; the empty value is refused as well.
    for (const char* value : {"41 OR true", "41; DELETE FROM vote.ballot", "-41", "41)", " 41", "4e1", ""}) {
        LogCapture log;
        OptString error = "earlier";
        minister->setId(std::string(value));
        EXPECT_FALSE(minister->canVote(error)) << value;
        minister->setBallot_ID(std::string(value));
        EXPECT_FALSE(minister->submitVoteForCandidates(nullptr, error)) << value;
        minister->deleteBallot();
        EXPECT_TRUE(statementLines(log).empty()) << value;
    }
}

// --- Submission

TEST_F(MinisterTest, submissionSendsTheConfirmationListsIdsAsAnIntegerArray) {
    openBallotFor("1007");
    const std::string ballot = *minister->ballot_ID();
    auto candidates = VeltoSessionBasedObject::create<CandidateList>(&election.session);
    candidates->loadCandidates();
    // The limit is what the session reports as allowed, so the three selections below are
    // accepted.
    candidates->setMaxCandidatesAllowed(election.session.votingSessionData().totalAllowed());
    candidates->selectRowAtIndexPath({3, 0}, nullptr);
    candidates->selectRowAtIndexPath({1, 1}, nullptr);
    candidates->selectRowAtIndexPath({0, 0}, nullptr);
    auto confirmation = candidates->selectedCandidates();
    std::set<std::string> chosen;
    for (const auto& row : candidates->selectedRows()) {
        chosen.insert(std::to_string(row->ID()));
    }
    // Three distinct ids confirm that the three selections were all taken.
    ASSERT_EQ(chosen.size(), 3u);

    LogCapture log;
    OptString error = "earlier";
    EXPECT_TRUE(minister->submitVoteForCandidates(confirmation, error));
    EXPECT_EQ(error, ""); // written on success too

    // The log names the statement but withholds the choices (it also says whose file number came before) and
    // the ballot's key.
    EXPECT_EQ(executedStatements(log),
              std::vector<std::string>{std::string("SELECT * FROM vote.submit_vote(") + Minister::withheldBallotKey +
                                       ", " + Minister::withheldChoices + ")"});
    // An id in an array literal appears after "{" or ","; for an id of 17 each line is searched
    // for "{17" and ",17".
    for (const std::string& line : log.lines()) {
        for (const std::string& id : chosen) {
            EXPECT_EQ(line.find("{" + id), std::string::npos) << line;
            EXPECT_EQ(line.find("," + id), std::string::npos) << line;
        }
    }

    // The server recorded exactly these three votes and cast the ballot.
    std::set<std::string> voted;
    // Only candidates with a positive summed vote count are collected.
    for (const ResultRow& row :
         election.db.superQuery("SELECT candidate_id FROM vote.candidate_tally GROUP BY candidate_id HAVING sum(votes) > 0")) {
        voted.insert(row.at("candidate_id"));
    }
    EXPECT_EQ(voted, chosen);
    // A total of 3 with three voted candidates means one vote each.
    EXPECT_EQ(election.superValue("SELECT sum(votes) FROM vote.candidate_tally"), "3");
    EXPECT_EQ(election.superValue("SELECT ballot_cast FROM " + storedBallot(ballot)), "t");

    // Deleting afterwards still sends the statement, which leaves a cast ballot alone.
    log.clear();
    // A second deletion is still sent; its WHERE clause matches only uncast ballots, so the cast
    // one survives.
    minister->deleteBallot();
    EXPECT_EQ(executedStatements(log).size(), 1u);
    EXPECT_EQ(election.superValue("SELECT count(*) FROM " + storedBallot(ballot)), "1");
}

TEST_F(MinisterTest, anEmptyListIsSentAsTheEmptyArrayAndTheServersRefusalComesBack) {
    openBallotFor("1008");
    auto candidates = VeltoSessionBasedObject::create<CandidateList>(&election.session);
    candidates->loadCandidates();
    // No selection, so the confirmation lists no ids and the server decides the refusal.
    auto confirmation = candidates->selectedCandidates(); // nothing selected

    LogCapture log;
    OptString error;
    EXPECT_FALSE(minister->submitVoteForCandidates(confirmation, error));
    EXPECT_EQ(error, "Please choose at least one candidate.");
    EXPECT_EQ(executedStatements(log),
              std::vector<std::string>{std::string("SELECT * FROM vote.submit_vote(") + Minister::withheldBallotKey +
                                       ", " + Minister::withheldChoices + ")"});
    // The refused submission leaves the ballot open and uncast.
    EXPECT_EQ(election.superValue("SELECT ballot_cast FROM " + storedBallot(*minister->ballot_ID())), "f");
}

// --- Deletion of an uncast ballot

TEST_F(MinisterTest, deletionRunsOnlyWithAServerGivenBallotAndEachTimeItIsAsked) {
    ASSERT_TRUE(minister->lookupMinisterwithPin("1009"));
    LogCapture log;
    minister->deleteBallot(); // looked up, never checked: no ballot key
    EXPECT_TRUE(statementLines(log).empty());

    OptString error;
    ASSERT_TRUE(minister->canVote(error));
    const std::string ballot = *minister->ballot_ID();
    log.clear();
    // Two calls send two statements: nothing on the client marks the ballot as already deleted.
    minister->deleteBallot();
    minister->deleteBallot();

    // The key is withheld from the log: whoever reads it must not be able to cast the ballot.
    const std::string deletion =
        std::string("DELETE FROM vote.ballot WHERE id = ") + Minister::withheldBallotKey + " AND ballot_cast=false";
    EXPECT_EQ(executedStatements(log), (std::vector<std::string>{deletion, deletion}));
    // The key is kept after deletion.
    EXPECT_EQ(minister->ballot_ID(), ballot);
    // The shared client role cannot be told apart from any other device using it, so the server deletes
    // nothing for it; the ballot left open is taken over by the minister's next eligibility check.
    EXPECT_EQ(election.superValue("SELECT ballot_cast FROM " + storedBallot(ballot)), "f");
    // The next check gives a different key, yet the minister still has a single ballot record.
    ASSERT_TRUE(minister->canVote(error));
    EXPECT_NE(minister->ballot_ID(), ballot);
    EXPECT_EQ(election.superValue("SELECT count(*) FROM vote.ballot_record WHERE minister_id = " + *minister->id()),
              "1");
}

TEST_F(MinisterTest, aDeviceWithARoleOfItsOwnDeletesTheBallotItOpened) {
    // A device with its own role, made by addDevice, instead of the shared client role.
    JOVVotingSession device(deviceSettings(election.db, addDevice(election.db, "delete")));
    ASSERT_TRUE(device.connect()) << device.connectionError().value_or("");
    auto visitor = device.minister();
    ASSERT_TRUE(visitor->lookupMinisterwithPin("1010"));
    OptString error;
    ASSERT_TRUE(visitor->canVote(error));
    const std::string ballot = *visitor->ballot_ID();
    visitor->deleteBallot();
    // A count of 0 shows this role's deletion removed the ballot row.
    EXPECT_EQ(election.superValue("SELECT count(*) FROM " + storedBallot(ballot)), "0");
}

// --- The eligibility check with a check-in code (an election that requires codes)

class CheckInCode : public MinisterTest {
protected:
    void SetUp() override {
        // Election 1 is closed, given check-in codes and reopened, in that order, before the
        // minister's code is fetched.
        for (const char* step : {"close_voting(1)", "set_check_in(1, true)", "open_voting(1)"}) {
            election.db.superQuery(std::string("SELECT vote_admin.") + step);
        }
        m_code = election.superValue("SELECT code FROM vote_admin.check_in(1001)");
        ASSERT_TRUE(minister->lookupMinisterwithPin("1001"));
    }
    std::string m_code;
};

TEST_F(CheckInCode, theFileNumberAloneIsAskedForTheCodeAndTheCodeOpensTheBallotUnlogged) {
    OptString error;
    // With codes required, the file number alone is refused with the request for a code.
    EXPECT_FALSE(minister->canVote(error));
    EXPECT_EQ(error, Minister::checkInCodeRequested);

    LogCapture log;
    bool tryAgain = true;
    ASSERT_TRUE(minister->canVoteWithCheckInCode(m_code, error, tryAgain)) << error.value_or("<absent>");
    EXPECT_FALSE(tryAgain);
    EXPECT_EQ(error, ""); // NULL, as the session gives it
    ASSERT_TRUE(minister->ballot_ID());
    // The ballot opened by the code belongs to this minister.
    EXPECT_EQ(election.superValue("SELECT minister_id FROM " + storedBallot(*minister->ballot_ID())), minister->id());
    // The log shows the statement with the code withheld, and nowhere the code itself.
    EXPECT_EQ(executedStatements(log),
              std::vector<std::string>{"CALL vote.log_in_with_check_in_code(" + *minister->id() + ", '" +
                                       Minister::withheldCheckInCode + "')"});
    // The code in its quoted form appears in no log line.
    EXPECT_FALSE(log.contains("'" + m_code + "'"));
}

TEST_F(CheckInCode, aWrongCodeMayBeTypedAgain) {
    OptString error;
    bool tryAgain = false;
    // Picks a code sure to differ from the real one: "0001" if the real code is "0000", otherwise
    // "0000".
    EXPECT_FALSE(minister->canVoteWithCheckInCode(m_code == "0000" ? "0001" : "0000", error, tryAgain));
    EXPECT_EQ(error, "That is not your check-in code. Please try again.");
    EXPECT_TRUE(tryAgain);
    // A wrong code leaves the key as empty text rather than nullopt.
    EXPECT_EQ(minister->ballot_ID(), "") << "no key";
}

TEST_F(CheckInCode, onlyFourAsciiDigitsAreSent) {
    // Each code is refused locally: wrong length, a letter, a blank, a quote, or non-ASCII digits.
    for (const std::string code : {"", "123", "12345", "12a4", "12 4", "1'34", "\u0661\u0662\u0663\u0664"}) {
        LogCapture log;
        OptString error = std::string("before");
        bool tryAgain = true;
        EXPECT_FALSE(minister->canVoteWithCheckInCode(code, error, tryAgain)) << code;
        // A local refusal writes nullopt and forbids retrying, unlike the server's answer to a
        // wrong code.
        EXPECT_EQ(error, std::nullopt) << code;
        EXPECT_FALSE(tryAgain) << code;
        EXPECT_TRUE(statementLines(log).empty()) << code;
    }
}

} // namespace
