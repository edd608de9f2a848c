// The record's file: what is written reads back the same, the totals are the choices made, and a field that is
// not what it should be is named when the file is read.

#include "ElectionRecordFile.h"
#include "ElectionRecordVerifier.h"
#include "SmallElection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

using namespace jov::record;

TEST(ElectionRecordFile, writesAndReadsBackTheSameRecord) {
    const SmallElection election(eightBallots());
    // The directory name carries the process id so that test processes running at once write to
    // different places.
    const auto dir = std::filesystem::temp_directory_path() / ("jov-record-" + std::to_string(::getpid()));
    std::string error;
    ASSERT_TRUE(writeElectionRecord(dir.string(), election.record, error)) << error;
    ElectionRecord back;
    ASSERT_TRUE(readElectionRecord(dir.string(), back, error)) << error;
    // The directory is removed before the comparisons, so a failing EXPECT below does not leave it
    // behind.
    std::filesystem::remove_all(dir);
    // Comparing the two serialised texts checks every field of the record at once, not only the
    // ones tested below.
    EXPECT_EQ(electionRecordJson(back), electionRecordJson(election.record));
    ASSERT_EQ(back.rounds.size(), 1u);
    EXPECT_EQ(back.rounds[0].ballots.size(), 8u);
    std::vector<std::uint64_t> totals;
    for (const CandidateTotal& t : back.rounds[0].totals) {
        totals.push_back(t.votes);
    }
    EXPECT_EQ(totals, election.expectedTotals);
    // Candidate 11 is chosen on {11,12}, {11,14}, {11} and {14,11}, giving 4. Candidate 12 is on
    // {11,12}, {12,13} and {13,12}, giving 3. Candidate 13 is on {13}, {12,13} and {13,12}, giving
    // 3. Candidate 14 is on {11,14} and {14,11}, giving 2.
    EXPECT_EQ(totals, (std::vector<std::uint64_t>{4, 3, 3, 2}));
    VerificationSummary summary;
    // The verifier runs on the record as read back, so what the file holds is enough to check the
    // election.
    EXPECT_TRUE(verifyElectionRecord(back, error, summary)) << error;
    EXPECT_EQ(summary.ballots, 8u);
}

TEST(ElectionRecordFile, holdsNoVoterAndNoChoiceInTheClear) {
    const SmallElection election(eightBallots());
    // The published text is parsed rather than the struct inspected, so the check covers exactly
    // what a reader of the file sees.
    const nlohmann::json j = nlohmann::json::parse(electionRecordJson(election.record));
    const nlohmann::json& ballot = j["rounds"][0]["ballots"][0];
    std::vector<std::string> keys;
    for (const auto& [key, value] : ballot.items()) {
        keys.push_back(key);
    }
    // nlohmann::json keeps object keys sorted, so this list is alphabetical and must match
    // exactly. Any extra key in a ballot, such as one naming a voter, makes the test fail.
    EXPECT_EQ(keys, (std::vector<std::string>{"ballot_id", "selections", "sum_proof", "tracking_code"}));
    EXPECT_EQ(ballot["selections"].size(), 6u) << "4 candidates and 2 placeholders, all ciphertexts";
}

TEST(ElectionRecordFile, aNameThatIsNotUtf8IsWrittenWithAReplacementCharacter) {
    SmallElection election(std::vector<std::vector<std::int32_t>>{{11}});
    // The byte \xff can never appear in UTF-8, so serialising has to replace it.
    election.record.rounds[0].manifest.candidates[0].name = "Ada \xff";
    const std::string text = electionRecordJson(election.record);
    // EF BF BD is the UTF-8 encoding of U+FFFD, the Unicode replacement character.
    EXPECT_NE(text.find("Ada \xef\xbf\xbd"), std::string::npos);
}

TEST(ElectionRecordFile, aMalformedFieldIsNamed) {
    const SmallElection election(std::vector<std::vector<std::int32_t>>{{11}});
    const nlohmann::json good = nlohmann::json::parse(electionRecordJson(election.record));
    struct Case {
        const char* name;
        // The cases' lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(nlohmann::json&);
        const char* error;
    };
    const std::vector<Case> cases = {
        {"not a point",
         [](nlohmann::json& j) { j["rounds"][0]["ballots"][0]["selections"][2]["alpha"] = std::string(64, 'f'); },
         "rounds[0].ballots[0].selections[2].alpha: not a group element"},
        {"short hex", [](nlohmann::json& j) { j["public_key"] = "abcd"; }, "public_key: not 32 bytes of hex"},
        {"not a scalar",
         [](nlohmann::json& j) { j["rounds"][0]["ballots"][0]["sum_proof"]["response"] = std::string(64, 'f'); },
         "rounds[0].ballots[0].sum_proof.response: not a scalar"},
        {"missing", [](nlohmann::json& j) { j["trustees"][1].erase("verification_key"); },
         "trustees[1].verification_key: missing"},
        {"a text for a number", [](nlohmann::json& j) { j["rounds"][0]["allowance"] = "2"; },
         "rounds[0].allowance: not a whole number"},
        {"another format", [](nlohmann::json& j) { j["version"] = 2; },
         "not an election record of version 1 (format \"jov-election-record\", version 2)"},
    };
    for (const Case& c : cases) {
        nlohmann::json j = good;
        c.change(j);
        ElectionRecord record;
        std::string error;
        // The expected messages name the field by its path, with array indices, as in
        // rounds[0].ballots[0].sum_proof.response.
        EXPECT_FALSE(parseElectionRecord(j.dump(), record, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}
