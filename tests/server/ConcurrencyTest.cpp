// Many devices log the same minister in at the same moment and each submits the ballot it got:
// whatever the race, at most one ballot is cast per minister and round. The unique index on
// the ballot table is what holds this; without it the same race casts two.
//
// Casts of one session run side by side, each in a shard of the round's counters: casts held open
// in their transactions do not hold up the next, and once every shard is taken the next is told at once
// to cast again; closing the vote waits
// for every cast in progress, counts each exactly once, and leaves one total per candidate; and
// casts open at the same moment with different choices write the same.
#include "PgTestCluster.h"
#include "ServerTestConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kDevices = 12;

struct TrialOutcome {
    int castBallots = 0;
    int acceptedSubmissions = 0;
};

class ConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Enough ministers for one race each, all on the list of voters of the demo session.
        m_db.superQuery("INSERT INTO public.fmindividual (firstname, lastname, ministerfilenumber) "
                        "SELECT 'Trial', 'Minister ' || n, 5000 + n FROM generate_series(1, 400) AS n");
        m_db.superQuery("INSERT INTO vote.voter (session_id, individual_id) SELECT s.id, i.id "
                        "FROM vote.voting_session AS s, public.fmindividual AS i "
                        "WHERE s.is_current AND i.ministerfilenumber > 5000");
        for (const auto& row :
             m_db.superQuery("SELECT piid FROM vote.get_candidates_for_session() LIMIT " + std::to_string(kDevices))) {
            m_candidates.push_back(row.at("piid"));
        }
        ASSERT_EQ(m_candidates.size(), static_cast<std::size_t>(kDevices));
        // The devices are the superuser acting as the client role: a cast is held open in its transaction here
        // (as a slow link or a lost answer leaves one), which the server refuses a device's own login to begin.
        for (int i = 0; i < kDevices; ++i) {
            m_devices.push_back(ServerTestConnection::actingAs(m_db.superConnInfo(), "velto_admin"));
            ASSERT_TRUE(m_devices.back()->ok()) << m_devices.back()->lastError();
        }
    }

    std::string ministerId(int trial) {
        return m_db
            .superQuery("SELECT id FROM public.fmindividual WHERE ministerfilenumber = " + std::to_string(5001 + trial))
            .at(0)
            .at("id");
    }

    // Every device, released at once, checks the minister's eligibility and submits the ballot it got,
    // each with a different candidate (so that only one submission can be the accepted one).
    TrialOutcome runTrial(int trial) {
        const std::string minister = ministerId(trial);
        std::latch ready(kDevices);
        std::latch go(1);
        std::atomic<int> accepted{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kDevices; ++i) {
            threads.emplace_back([&, i] {
                auto& device = *m_devices[i];
                ready.count_down();
                go.wait();
                auto answer = device.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + minister + ")");
                if (answer["ministercanvote"] != "t") {
                    return;
                }
                auto submitted = device.lastRow("SELECT * FROM vote.submit_vote(" + answer["ballotid"] + ", '{" +
                                                m_candidates[i] + "}')");
                if (submitted["submitvote"] == "t") {
                    ++accepted;
                }
            });
        }
        ready.wait();
        go.count_down();
        for (auto& t : threads) {
            t.join();
        }
        TrialOutcome outcome;
        outcome.acceptedSubmissions = accepted;
        outcome.castBallots = std::stoi(
            m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE ballot_cast AND minister_id = " +
                            minister)
                .at(0)
                .at("n"));
        return outcome;
    }

    int countedVotes() {
        return std::stoi(m_db.superQuery("SELECT coalesce(sum(t.votes), 0) AS n FROM vote.candidate_tally AS t "
                                         "JOIN vote.voting_session AS s ON s.id = t.session_id "
                                         "AND s.round_number = t.round_number AND s.is_current")
                             .at(0)
                             .at("n"));
    }

    std::string sessionId() {
        return m_db.superQuery("SELECT id FROM vote.voting_session WHERE is_current").at(0).at("id");
    }

    // Device `device` opens the ballot of trial minister `trial`, begins a transaction and casts the ballot
    // for `choices` (indices into m_candidates) in it, leaving the transaction open: the answer.
    ResultRow castAndHold(int device, int trial, const std::vector<int>& choices) {
        auto& connection = *m_devices[device];
        const auto key =
            connection.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + ministerId(trial) + ")")["ballotid"];
        connection.rows("BEGIN");
        return connection.lastRow("SELECT * FROM vote.submit_vote(" + key + ", '{" + idsOf(choices) + "}')");
    }

    std::string idsOf(const std::vector<int>& choices) {
        std::string ids;
        for (int c : choices) {
            ids += (ids.empty() ? "" : ",") + m_candidates[c];
        }
        return ids;
    }

    std::string backendOf(int device) { return m_devices[device]->lastRow("SELECT pg_backend_pid() AS p")["p"]; }

    // Whether the backend waits for a lock now, as the superuser sees it; asked until it does, a bounded
    // number of times (a wait that never comes fails the test, it is not timed).
    bool waitsForALock(const std::string& pid) {
        for (int i = 0; i < 1000; ++i) {
            if (m_db.superQuery("SELECT count(*) AS n FROM pg_locks WHERE NOT granted AND pid = " + pid)
                    .at(0)
                    .at("n") != "0") {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The votes counted for each candidate of the current round, summed over the shards.
    std::map<std::string, int> tally() {
        std::map<std::string, int> votes;
        for (const auto& row :
             m_db.superQuery("SELECT t.candidate_id, sum(t.votes) AS v FROM vote.candidate_tally AS t "
                             "JOIN vote.voting_session AS s ON s.id = t.session_id "
                             "AND s.round_number = t.round_number AND s.is_current "
                             "GROUP BY t.candidate_id HAVING sum(t.votes) > 0")) {
            votes[row.at("candidate_id")] = std::stoi(row.at("v"));
        }
        return votes;
    }

    int shards() { return std::stoi(m_db.superQuery("SELECT vote.tally_shard_count() AS n").at(0).at("n")); }

    TestDatabase m_db{/*withDemo=*/true};
    std::vector<std::string> m_candidates;
    std::vector<std::unique_ptr<ServerTestConnection>> m_devices;
};

TEST_F(ConcurrencyTest, oneBallotIsCastPerMinisterHoweverManyDevicesRace) {
    constexpr int kTrials = 100;
    for (int trial = 0; trial < kTrials; ++trial) {
        const auto outcome = runTrial(trial);
        EXPECT_EQ(outcome.castBallots, 1) << "trial " << trial;
        EXPECT_EQ(outcome.acceptedSubmissions, 1) << "trial " << trial;
    }
    EXPECT_EQ(countedVotes(), kTrials) << "each cast ballot counted its one candidate once";
    EXPECT_EQ(m_db.superQuery("SELECT count(*) AS n FROM vote.ballot_record WHERE NOT ballot_cast").at(0).at("n"), "0")
        << "no ballot was left behind by the race";
}

TEST_F(ConcurrencyTest, withoutTheUniqueIndexTheSameRaceCastsTwice) {
    m_db.superQuery("DROP INDEX vote.ballot_one_per_minister_and_round");
    // The race is real, so it may take a few trials to lose; it is bounded all the same.
    constexpr int kMaxTrials = 300;
    int trial = 0;
    TrialOutcome outcome;
    for (; trial < kMaxTrials && outcome.castBallots <= 1; ++trial) {
        outcome = runTrial(trial);
    }
    EXPECT_GT(outcome.castBallots, 1) << "no double vote in " << trial << " trials without the unique index";
    std::cout << "without the unique index, trial " << trial << " cast " << outcome.castBallots
              << " ballots for one minister\n";
}

TEST_F(ConcurrencyTest, castsHeldOpenDoNotHoldUpTheNextUntilEveryShardIsTaken) {
    const int held = shards();
    ASSERT_LT(held, kDevices);
    // Each cast answers while every earlier one is still open: none waits for another (a wait would end in
    // the client role's lock timeout, an error, instead of "t").
    for (int d = 0; d < held; ++d) {
        EXPECT_EQ(castAndHold(d, d, {d})["submitvote"], "t") << "cast " << d << " with " << d << " held open";
    }
    // With every shard taken, the next cast waits for none: it is told at once to send the ballot again
    // (neither recorded nor refused) and writes nothing; sent again once the held casts end, it counts.
    auto& late = *m_devices[held];
    const std::string key =
        late.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + ministerId(held) + ")")["ballotid"];
    const std::string cast = "SELECT * FROM vote.submit_vote(" + key + ", '{" + m_candidates[held] + "}')";
    EXPECT_EQ(late.lastRow(cast),
              (ResultRow{{"submitvote", ""},
                         {"errormessage", "Many ballots are being cast at this moment. Please cast yours again."}}));
    EXPECT_EQ(m_db.superQuery("SELECT ballot_cast FROM vote.ballot_record WHERE id = " + key).at(0).at("ballot_cast"),
              "f");
    for (int d = 0; d < held; ++d) {
        m_devices[d]->rows("COMMIT");
    }
    EXPECT_EQ(late.lastRow(cast)["submitvote"], "t");
    std::map<std::string, int> expected;
    for (int d = 0; d <= held; ++d) {
        expected[m_candidates[d]] = 1;
    }
    EXPECT_EQ(tally(), expected) << "every cast counted once, for what it chose";
    EXPECT_EQ(m_db.superQuery("SELECT count(*) FILTER (WHERE choices > 0) AS used, sum(choices) AS total "
                              "FROM vote.round_books AS b JOIN vote.voting_session AS s ON s.id = b.session_id "
                              "AND s.round_number = b.round_number AND s.is_current")
                  .at(0),
              (ResultRow{{"used", std::to_string(held)}, {"total", std::to_string(held + 1)}}))
        << "the casts held open were counted in shards of their own";
}

TEST_F(ConcurrencyTest, closingWaitsForTheCastsInProgressAndCountsEachOnce) {
    for (int d = 0; d < 3; ++d) {
        ASSERT_EQ(castAndHold(d, d, {d, d + 3})["submitvote"], "t");
    }
    const std::string laterKey =
        m_devices[4]->lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + ministerId(4) + ")")["ballotid"];
    ServerTestConnection official(m_db.adminConnInfo());
    ASSERT_TRUE(official.ok()) << official.lastError();
    const std::string closer = official.lastRow("SELECT pg_backend_pid() AS p")["p"];
    std::thread close([&] { official.rows("SELECT vote_admin.close_voting(" + sessionId() + ")"); });
    EXPECT_TRUE(waitsForALock(closer)) << "closing did not wait for the casts in progress";
    // A cast that starts while the close waits takes a free shard and is counted before the close ends.
    EXPECT_EQ(castAndHold(3, 3, {3})["submitvote"], "t");
    m_devices[3]->rows("COMMIT");
    for (int d = 0; d < 3; ++d) {
        m_devices[d]->rows("COMMIT");
    }
    close.join();
    // Once closed, a cast is refused and changes nothing.
    EXPECT_EQ(m_devices[4]->lastRow("SELECT * FROM vote.submit_vote(" + laterKey + ", '{" + m_candidates[7] + "}')"),
              (ResultRow{{"submitvote", "f"}, {"errormessage", "Voting is closed."}}));

    EXPECT_EQ(tally(), (std::map<std::string, int>{{m_candidates[0], 1},
                                                   {m_candidates[1], 1},
                                                   {m_candidates[2], 1},
                                                   {m_candidates[3], 2},
                                                   {m_candidates[4], 1},
                                                   {m_candidates[5], 1}}));
    // The closed round keeps one total per candidate: the shards were folded into shard 0, books and all.
    EXPECT_EQ(m_db.superQuery("SELECT (SELECT count(*) FROM vote.candidate_tally WHERE shard > 0 AND votes > 0) AS "
                              "counters, (SELECT string_agg(shard || ':' || choices, ' ' ORDER BY shard) "
                              "FROM vote.round_books WHERE choices <> 0) AS books")
                  .at(0),
              (ResultRow{{"counters", "0"}, {"books", "0:7"}}));
    for (const auto& check :
         official.rows("SELECT check_name, passed FROM vote_admin.audit_round(" + sessionId() + ")")) {
        EXPECT_EQ(check.at("passed"), "t") << check.at("check_name");
    }
}

TEST_F(ConcurrencyTest, castsOpenAtOnceWriteTheSameWhateverTheyChose) {
    // This transaction's own count of rows inserted, updated and deleted in each table of the voting schema.
    const std::string writes =
        "SELECT string_agg(format('%s %s/%s/%s', c.relname, pg_stat_get_xact_tuples_inserted(c.oid), "
        "pg_stat_get_xact_tuples_updated(c.oid), pg_stat_get_xact_tuples_deleted(c.oid)), '; ' ORDER BY c.relname) "
        "AS w FROM pg_class AS c WHERE c.relnamespace = 'vote'::regnamespace AND c.relkind = 'r'";
    const std::vector<std::vector<int>> choices = {{0}, {1, 2}, {3, 4, 5}, {6, 7, 8, 9, 10}};
    std::vector<std::string> seen;
    for (std::size_t d = 0; d < choices.size(); ++d) {
        ASSERT_EQ(castAndHold(static_cast<int>(d), static_cast<int>(d), choices[d])["submitvote"], "t");
        seen.push_back(m_devices[d]->lastRow(writes)["w"]);
    }
    const std::string counters = m_db.superQuery("SELECT count(*) AS n FROM vote.candidate_tally AS t "
                                                 "JOIN vote.voting_session AS s ON s.id = t.session_id "
                                                 "AND s.round_number = t.round_number AND s.is_current AND t.shard = 0")
                                     .at(0)
                                     .at("n");
    EXPECT_NE(seen[0].find("candidate_tally 0/" + counters + "/0"), std::string::npos)
        << "a cast writes every counter of its shard: " << seen[0];
    for (std::size_t d = 1; d < seen.size(); ++d) {
        EXPECT_EQ(seen[d], seen[0]) << "cast " << d << " chose " << choices[d].size() << " candidates";
    }
    for (std::size_t d = 0; d < choices.size(); ++d) {
        m_devices[d]->rows("COMMIT");
    }
}

// Closing folds the shards into one total per candidate by writing every counter of the round, whatever it
// held: how many rows the fold wrote (which the statistics every role may read would tell) is the same however
// the votes lay in the shards.
TEST_F(ConcurrencyTest, theFoldAtTheCloseWritesEveryCounterWhateverTheShardsHold) {
    struct Spread {
        const char* what;
        std::vector<std::vector<int>> heldTogether; // casts open at once, each one ballot's choices
    };
    const Spread spreads[] = {
        {"no ballot", {}},
        {"one ballot, in shard 0", {{0}}},
        {"three ballots in three shards", {{0, 1}, {0}, {2, 3, 4}}},
    };
    for (const Spread& spread : spreads) {
        TestDatabase election(/*withDemo=*/true);
        std::vector<std::unique_ptr<ServerTestConnection>> casts;
        const auto candidates = election.superQuery("SELECT piid FROM vote.get_candidates_for_session() ORDER BY piid");
        int minister = 1001;
        for (const auto& choices : spread.heldTogether) {
            // Held open together (beneath the guard on device logins, which lets no device begin a transaction),
            // so that each takes a shard of its own.
            casts.push_back(ServerTestConnection::actingAs(election.superConnInfo(), "velto_admin"));
            auto& c = *casts.back();
            const std::string id =
                c.lastRow("SELECT ID FROM fmIndividual WHERE ministerfilenumber = " + std::to_string(minister++))["id"];
            const std::string key = c.lastRow("SELECT * FROM vote.can_minister_login_to_vote(" + id + ")")["ballotid"];
            std::string ids;
            for (int choice : choices) {
                ids += (ids.empty() ? "" : ",") + candidates.at(static_cast<std::size_t>(choice)).at("piid");
            }
            c.rows("BEGIN");
            ASSERT_EQ(c.lastRow("SELECT * FROM vote.submit_vote(" + key + ", '{" + ids + "}')")["submitvote"], "t");
        }
        for (auto& c : casts) {
            c->rows("COMMIT");
        }
        ServerTestConnection closer(election.superConnInfo());
        closer.rows("BEGIN");
        closer.rows("SELECT vote_admin.close_voting(id) FROM vote.voting_session WHERE is_current");
        const auto written = closer.lastRow(
            "SELECT pg_stat_get_xact_tuples_updated('vote.candidate_tally'::regclass) AS n, "
            "(SELECT count(*) FROM vote.candidate_tally) AS counters, vote.tally_shard_count() AS shards");
        closer.rows("COMMIT");
        EXPECT_EQ(written.at("n"), written.at("counters")) << spread.what;
        EXPECT_EQ(written.at("counters"), std::to_string(std::stoi(written.at("shards")) * candidates.size()))
            << spread.what;
    }
}

} // namespace
