#pragma once

#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "PgTestCluster.h"
#include "RecordingRelay.h"
#include "RecordingSessionDelegate.h"
#include "VeltoPGUtils.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

// A voting device whose every byte to the test server goes through a RecordingRelay on 127.0.0.1, so a test
// can lose answers, reset or silence the link. The path to the server's own socket is in clear, so the relay
// can read the statements; the settings are otherwise the device's, with the voting client's link timeout.
// Made on the thread (and so in the network) where its connections are to live.
class RelayedDevice {
public:
    explicit RelayedDevice(std::shared_ptr<VeltoPGConnectionSettings> settings)
        : relay("127.0.0.1", RecordingRelay::Target{{}, 0, PgTestCluster::shared().serverSocket()}) {
        settings->setHostname(std::string("127.0.0.1"));
        settings->setPort(std::to_string(relay.port()));
        settings->setSslmode(std::string("disable"));
        settings->setLinkTimeout(JOVVotingSession::linkTimeoutSeconds);
        session = std::make_unique<JOVVotingSession>(settings);
        session->setDelegate(&delegate);
        EXPECT_TRUE(session->connect()) << session->connectionError().value_or("");
        minister = session->minister();
    }

    // Connects when needed and looks the file number up, as the login screen does on each submit.
    bool logIn(const std::string& fileNumber) {
        return session->connect() && minister->lookupMinisterwithPin(fileNumber);
    }

    // Candidates chosen on the minister's list as the selection screen would (rows of the given sections),
    // their IDs kept in `chosen`; the confirmation list, as the confirmation screen submits it.
    std::shared_ptr<CandidateList> choose(const std::vector<int>& sections) {
        auto candidates = VeltoSessionBasedObject::create<CandidateList>(session.get());
        candidates->loadCandidates();
        candidates->setMaxCandidatesAllowed(5);
        for (int section : sections) {
            candidates->selectRowAtIndexPath({section, 0}, nullptr);
        }
        chosen.clear();
        for (const auto& row : candidates->selectedRows()) {
            chosen.push_back(std::to_string(row->ID()));
        }
        EXPECT_EQ(chosen.size(), sections.size()) << "a section without a candidate";
        auto confirmation = candidates->selectedCandidates();
        sentChoices = VeltoPGUtils::integerArrayForSQLFromNSArray(confirmation->IDs());
        return confirmation;
    }
    // One to five different sections of the demo list, drawn from `random`.
    static std::vector<int> someSections(std::mt19937& random) {
        std::vector<int> sections = {0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(sections.begin(), sections.end(), random);
        sections.resize(std::uniform_int_distribution<std::size_t>(1, 5)(random));
        return sections;
    }

    RecordingRelay relay;
    RecordingSessionDelegate delegate;
    std::unique_ptr<JOVVotingSession> session;
    std::shared_ptr<Minister> minister;
    std::vector<std::string> chosen;
    std::string sentChoices; // the choices as the submission writes them into its statement (no log may hold it)
};

// What the server holds for one round of a test's database, read as the superuser.
class RoundOnServer {
public:
    explicit RoundOnServer(const TestDatabase& db) : m_db(db) {}

    std::string value(const std::string& sql) const { return m_db.superQuery(sql).at(0).begin()->second; }
    int castBallots(const std::string& ministerId) const {
        return std::stoi(
            value("SELECT count(*) FROM vote.ballot_record WHERE ballot_cast AND minister_id = " + ministerId));
    }
    int ballots(const std::string& ministerId) const {
        return std::stoi(value("SELECT count(*) FROM vote.ballot_record WHERE minister_id = " + ministerId));
    }
    int totalVotes() const { return std::stoi(value("SELECT coalesce(sum(votes), 0) FROM vote.candidate_tally")); }
    // Exactly one cast ballot for the minister, and the round's counters hold exactly the chosen candidates.
    void expectOneVoteFor(const std::string& ministerId, const std::vector<std::string>& chosen) const {
        EXPECT_EQ(castBallots(ministerId), 1);
        EXPECT_EQ(totalVotes(), static_cast<int>(chosen.size()));
        for (const auto& id : chosen) {
            EXPECT_EQ(value("SELECT sum(votes) FROM vote.candidate_tally WHERE candidate_id = " + id), "1") << id;
        }
    }
    // Back to an untouched round: no ballot, every counter 0.
    void clear() const {
        m_db.superQuery("DELETE FROM vote.ballot_record");
        m_db.superQuery("UPDATE vote.candidate_tally SET votes = 0");
    }

private:
    const TestDatabase& m_db;
};
