// Many devices log the same minister in at the same moment and each submits the ballot it got:
// whatever the race, at most one ballot is cast per minister and round. The unique index on
// the ballot table is what holds this; without it the same race casts two.
#include "PgTestCluster.h"
#include "ServerTestConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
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
        for (int i = 0; i < kDevices; ++i) {
            m_devices.push_back(std::make_unique<ServerTestConnection>(m_db.clientConnInfo()));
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

} // namespace
