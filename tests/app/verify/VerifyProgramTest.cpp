// jov-verify on a whole small election: it passes the record as published, and names each tampering with its own
// message and a non-zero exit.

#include "ElectionRecordFile.h"
#include "ForgedBallot.h"
#include "RunProgram.h"
#include "SmallElection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace jov::record;
using nlohmann::json;

namespace {

// The suite builds one election of eight ballots and its JSON record once, and every test reads
// them. Each test gets its own empty directory, so a run of jov-verify only ever sees the record
// file that test wrote.
class VerifyProgramTest : public ::testing::Test {
protected:
    // s_record is parsed from the published record. Tests copy it before changing anything, so
    // each case starts from the record exactly as published.
    static void SetUpTestSuite() {
        s_election = new SmallElection(eightBallots());
        s_record = json::parse(electionRecordJson(s_election->record));
    }
    static void TearDownTestSuite() { delete s_election; }

    void SetUp() override {
        // The directory name joins the process id and the test's name, so two runs at once, or two
        // tests of this suite, never share a record.json; TearDown removes the directory.
        m_dir =
            std::filesystem::temp_directory_path() / ("jov-verify-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Writes `record` as DIR/record.json and runs jov-verify DIR.
    int verify(const json& record, std::string& output) {
        // The temporary stream is destroyed at the end of this statement, which closes the file,
        // so record.json is complete before jov-verify reads it. A later call overwrites the file
        // of the call before it.
        std::ofstream(m_dir / kRecordFileName) << record.dump(1);
        // The directory is wrapped in single quotes for the shell. runProgram gives back the exit
        // status, or −1, with stdout and stderr together in output.
        return runProgram(std::string(JOV_VERIFY_PROGRAM) + " '" + m_dir.string() + "'", output);
    }

    // A random scalar times the base point gives a point in the record's hex form that matches
    // nothing the record holds. Tampering with it leaves the JSON well formed but wrong.
    static std::string freshPoint() {
        const auto p = jov::crypto::Point::mulBase(jov::crypto::Scalar::random());
        return jov::crypto::toHex(p.bytes());
    }

    static SmallElection* s_election;
    static json s_record;
    std::filesystem::path m_dir;
};

SmallElection* VerifyProgramTest::s_election = nullptr;
json VerifyProgramTest::s_record;

// The index counts from 0, and the code is read from whatever record is passed. Tests pass the
// tampered copy, so after an erase or push_back the index names the ballot as it now stands.
std::string code(const json& record, std::size_t ballot) {
    return record["rounds"][0]["ballots"][ballot]["tracking_code"].get<std::string>();
}

} // namespace

TEST_F(VerifyProgramTest, thePublishedRecordPasses) {
    std::string output;
    EXPECT_EQ(verify(s_record, output), 0) << output;
    // The whole output is compared, not a prefix: a passing record prints exactly this one line.
    EXPECT_EQ(output, "OK: \"Board of Ministers 2026\": 3 trustees, 1 rounds (1 counted), 8 ballots; every proof, the "
                      "tracking-code chain, the aggregate, the partial decryptions and the totals hold.\n");
}

TEST_F(VerifyProgramTest, eachTamperingIsNamedWithItsOwnMessage) {
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        std::function<std::string(const json&)> message;
    };
    // The lambda returns a reference, so each change lands in the copy being tampered with.
    auto ballots = [](json& j) -> json& { return j["rounds"][0]["ballots"]; };
    const std::vector<Case> cases = {
        {"a changed ciphertext", [&](json& j) { ballots(j)[2]["selections"][1]["beta"] = freshPoint(); },
         [](const json& j) {
             return "round 1, ballot 3 (" + code(j, 2) +
                    "): selection 2 (candidate 12): its proof that it encrypts 0 "
                    "or 1 does not hold (its ciphertext or its proof was changed after it was cast)";
         }},
        {"a removed ballot", [&](json& j) { ballots(j).erase(3); },
         [](const json& j) {
             // After erase(3), index 3 holds what was the fifth ballot, now the fourth, and the
             // chain breaks there. Only the start of the message is checked, since the code it
             // should read is not worked out here.
             return "round 1, ballot 4 (" + code(j, 3) + "): the chain of tracking codes breaks here (it should read ";
         }},
        {"the last ballot removed", [&](json& j) { ballots(j).erase(7); },
         [](const json&) {
             // Removing the last ballot leaves the chain of codes unbroken, so only the ballot
             // count against the closing statement can show it.
             return std::string("round 1: the record holds 7 ballots but the round was closed with 8 (a ballot was "
                                "removed or added)");
         }},
        {"a duplicated ballot", [&](json& j) { ballots(j).push_back(ballots(j)[1]); },
         [](const json& j) {
             // push_back copies ballot index 1 to index 8, so the record shows ballot 9 repeating
             // ballot 2.
             return "round 1, ballot 9 (" + code(j, 8) + "): it repeats round 1, ballot 2 (" + code(j, 1) +
                    ") (a ballot counted twice)";
         }},
        {"a proof from another ballot",
         [&](json& j) { ballots(j)[2]["selections"][0]["proof"] = ballots(j)[5]["selections"][0]["proof"]; },
         [](const json& j) {
             return "round 1, ballot 3 (" + code(j, 2) +
                    "): the proof of its selection 1 is copied from round 1, "
                    "ballot 6 (" +
                    code(j, 5) + ")";
         }},
        {"a wrong partial decryption",
         [&](json& j) { j["rounds"][0]["decryptions"][1]["shares"][2]["share"] = freshPoint(); },
         [](const json&) {
             return std::string("round 1: trustee 3: its partial decryption for candidate 13 does not hold (its proof "
                                "of correct decryption fails)");
         }},
        {"changed totals", [&](json& j) { j["rounds"][0]["totals"][0]["votes"] = 5; },
         [](const json&) {
             return std::string("round 1: the published total of candidate 11 is 5 (for candidate 11) but the "
                                "decryption gives 4");
         }},
        {"a changed aggregate", [&](json& j) { j["rounds"][0]["aggregate"][3]["alpha"] = freshPoint(); },
         [](const json&) {
             return std::string("round 1: the aggregate of candidate 14 is not the product of the ballots' "
                                "ciphertexts");
         }},
        {"the closing statement removed", [&](json& j) { j["rounds"][0].erase("close"); },
         [](const json&) {
             return std::string("round 1: it has totals but no closing statement (ballot count, last tracking "
                                "code), so they are bound to no set of ballots");
         }},
        {"a round published twice", [&](json& j) { j["rounds"].push_back(j["rounds"][0]); },
         [](const json&) { return std::string("round 1: the record holds this round twice"); }},
        {"a candidate listed twice", [&](json& j) { j["rounds"][0]["candidates"][3]["id"] = 12; },
         [](const json&) { return std::string("round 1: candidate 12 is listed twice"); }},
        {"a renamed election", [&](json& j) { j["election"]["title"] = "Another board"; },
         [](const json&) {
             return std::string("election: its base hash does not follow from its manifest (id, title, trustees, "
                                "threshold)");
         }},
        {"a replaced public key", [&](json& j) { j["public_key"] = freshPoint(); },
         [](const json&) {
             return std::string("election: the public key is not the product of the trustees' first commitments");
         }},
        {"a trustee's forged commitment",
         [&](json& j) { j["trustees"][1]["commitments"][0]["commitment"] = freshPoint(); },
         [](const json&) { return std::string("trustee 2: the proof of its commitment 0 does not hold"); }},
    };
    // Each case copies s_record afresh, so changes never add up across cases. It expects exit
    // status 1, and output.rfind(expected, 0) == 0 checks that the output starts with "FAILED: "
    // and the case's message.
    for (const Case& c : cases) {
        json tampered = s_record;
        c.change(tampered);
        std::string output;
        EXPECT_EQ(verify(tampered, output), 1) << c.name << ": " << output;
        EXPECT_EQ(output.rfind("FAILED: " + c.message(tampered), 0), 0u) << c.name << ":\n" << output;
    }
}

// Each forged ballot is appended with a tracking code chained properly to the record. The only
// fault left to find is in the ballot's own proofs.
TEST_F(VerifyProgramTest, cheatingBallotsInTheRecordFail) {
    using namespace jov::crypto;
    const RoundRecord& round = s_election->record.rounds[0];
    const RoundContext context = roundContext(s_election->record, round);
    // Ballots a device could not have made honestly, each appended with a valid tracking code.
    struct Case {
        const char* name;
        EncryptedBallot ballot;
        std::string message;
    };
    std::vector<Case> cases;
    // a selection of 2 (the sum still 2), and three selections where two are allowed
    cases.push_back({"a selection of 2", forgeBallot(context, {2, 0, 0, 0, 0, 0}, 0xaa),
                     "selection 1 (candidate 11): its proof that it encrypts 0 or 1"});
    // All three selections are 0 or 1, so each selection proof can hold, but their sum of 3 is
    // more than the allowance of 2. Only the proof of the sum can fail.
    cases.push_back({"more selections than the allowance", forgeBallot(context, {1, 1, 1, 0, 0, 0}, 0xbb),
                     "its proof that the selections add up to the allowance (2) does not hold"});
    {
        // an honest ballot, but for another election with the same key
        RoundContext other = makeRoundContext(electionBaseHash({"another", "Board of Ministers 2026", 3, 2}),
                                              context.publicKey, round.manifest);
        // The key and manifest are the round's own, but the base hash comes from another manifest
        // id. The ballot is honestly encrypted, yet its proofs are bound to another election.
        EncryptedBallot b;
        std::string error;
        const std::vector<std::uint8_t> choices = {1, 0, 0, 0};
        EXPECT_TRUE(encryptBallot(other, choices, b, error));
        cases.push_back({"a proof made for another election", b, "selection 1 (candidate 11): its proof that it"});
    }
    for (Case& c : cases) {
        // Each case starts from a fresh copy of the election record, and the copy's round is
        // reopened (neither tallied nor closed) before the ballot goes in.
        ElectionRecord record = s_election->record;
        RoundRecord& r = record.rounds[0];
        r.tallied = false;
        r.closed = false;
        // appendBallot returns the tracking code it chained, and the expected message names that
        // code as ballot 9, after the eight already there.
        const std::string trackingCode = appendBallot(context, r, c.ballot);
        std::string output;
        EXPECT_EQ(verify(json::parse(electionRecordJson(record)), output), 1) << c.name << ": " << output;
        const std::string expected = "FAILED: round 1, ballot 9 (" + trackingCode + "): " + c.message;
        EXPECT_EQ(output.rfind(expected, 0), 0u) << c.name << ":\n" << output << "expected:\n" << expected;
    }
}

// The directory from SetUp is empty, so there is no record to read. Both that case and a missing
// argument must exit with 2, which keeps them apart from the 1 of a record that fails.
TEST_F(VerifyProgramTest, anUnreadableRecordIsNotAFailedOne) {
    std::string output;
    EXPECT_EQ(runProgram(std::string(JOV_VERIFY_PROGRAM) + " '" + m_dir.string() + "'", output), 2);
    EXPECT_NE(output.find("jov-verify: cannot read"), std::string::npos) << output;
    EXPECT_EQ(runProgram(std::string(JOV_VERIFY_PROGRAM), output), 2);
    EXPECT_NE(output.find("usage: jov-verify DIR"), std::string::npos) << output;
}
