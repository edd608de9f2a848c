// jov-loadgen's core against the test server: a short run straight to the server and one through PgBouncer
// with far more devices than server connections, each checked against what the server recorded; the check
// itself catches a server that disagrees; the lock sampler sees what a device waits for; and nothing but a
// server on this machine is ever loaded.
#include "LoadGenerator.h"
#include "LockSampler.h"
#include "LoopbackAddress.h"
#include "PgTestCluster.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>

namespace {

LoadGenerator::Options optionsFor(const TestDatabase& db) {
    auto& cluster = PgTestCluster::shared();
    LoadGenerator::Options options;
    options.official = {"127.0.0.1",         std::to_string(cluster.port()), db.name(),
                        cluster.adminUser(), cluster.adminPassword(),        "verify-full",
                        cluster.caCert()};
    options.devices = 4;
    options.visits = 12;
    options.candidates = 12;
    options.allowance = 3;
    options.progress = false;
    options.retrySeconds = 10;
    return options;
}

int acceptedMinisters(const LoadGenerator& generator) {
    int n = 0;
    for (const auto& minister : generator.ministers()) {
        n += minister.fate == LoadGenerator::Fate::Accepted;
    }
    return n;
}

TEST(LoadGenerator, aRunWithItsFloorIsRecordedExactlyAsTheDevicesWereTold) {
    TestDatabase db;
    auto options = optionsFor(db);
    options.floor = true;
    std::ostringstream out, err;
    LoadGenerator generator(options, out, err);
    EXPECT_EQ(generator.run(), 0) << out.str() << err.str();
    // Both kinds ran their visits after one warm-up visit of each kind per device, every one accepted at once.
    const int expected = 2 * (options.visits + options.devices);
    EXPECT_EQ(acceptedMinisters(generator), expected);
    EXPECT_EQ(generator.attempts().size(), static_cast<std::size_t>(expected));
    EXPECT_NE(out.str().find("server check OK: " + std::to_string(expected) + " cast ballots"), std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("ours / floor"), std::string::npos) << out.str();
    // The devices' logins end with the run.
    EXPECT_EQ(db.superQuery("SELECT count(*) AS n FROM vote.device WHERE revoked IS NULL").at(0).at("n"), "0");
}

// With the pooler logging in to the server as each device, and as one role for all of them; the devices idle
// between visits, as ministers come and go.
TEST(LoadGenerator, manyDevicesShareFewServerConnectionsThroughThePooler) {
    auto& cluster = PgTestCluster::shared();
    for (const bool oneLogin : {false, true}) {
        SCOPED_TRACE(oneLogin ? "one server login" : "a server login per device");
        PoolerLimits limits{/*serverConnections=*/4, /*perLogin=*/1};
        limits.oneServerLogin = oneLogin;
        cluster.startPooler(limits);
        TestDatabase db;
        auto options = optionsFor(db);
        options.devicePort = std::to_string(cluster.poolerPort());
        options.devices = 24;
        options.visits = 48;
        options.pauseMs = 20;
        std::ostringstream out, err;
        LoadGenerator generator(options, out, err);
        EXPECT_EQ(generator.run(), 0) << out.str() << err.str() << cluster.poolerLog();
        EXPECT_EQ(acceptedMinisters(generator), options.visits + options.devices);
        // The server connections the pooler keeps open: with one login, the pool role's alone; else none (each
        // device's own were ended when its login was revoked at the end of the run).
        const auto logins = db.superQuery("SELECT coalesce(string_agg(DISTINCT usename, ','), '') AS u "
                                          "FROM pg_stat_activity WHERE datname = current_database() "
                                          "AND usename NOT IN (current_user, 'jov_official', 'jov_pooler')");
        EXPECT_EQ(logins.at(0).at("u"), oneLogin ? "jov_pooled_device" : "");
        cluster.stopPooler();
    }
}

// The server's books are changed behind the devices' backs after the run; the check must notice each change.
TEST(LoadGenerator, theCheckCatchesAServerThatDisagreesWithTheDevices) {
    struct Fault {
        const char* what;
        const char* sql; // %s: the session id
        const char* finding;
    };
    const Fault faults[] = {
        {"a counter one higher",
         "UPDATE vote.candidate_tally SET votes = votes + 1 WHERE session_id = %s AND shard = 0 AND candidate_id = "
         "(SELECT min(candidate_id) FROM vote.candidate_tally WHERE session_id = %s)",
         "votes counted"},
        {"a cast ballot gone",
         "DELETE FROM vote.ballot_record WHERE id = (SELECT min(id) FROM vote.ballot_record WHERE session_id = %s "
         "AND ballot_cast)",
         "audit: ballots cast"},
    };
    for (const Fault& fault : faults) {
        TestDatabase db;
        std::ostringstream out, err;
        LoadGenerator generator(optionsFor(db), out, err);
        std::string error;
        ASSERT_TRUE(generator.prepare(error)) << error;
        generator.runPhase(LoadGenerator::Kind::Ours, 8, 2);
        ASSERT_EQ(acceptedMinisters(generator), 8) << fault.what;
        const std::string session = std::to_string(generator.sessionId());
        std::string sql = fault.sql;
        for (auto at = sql.find("%s"); at != std::string::npos; at = sql.find("%s")) {
            sql.replace(at, 2, session);
        }
        db.superQuery(sql);
        EXPECT_FALSE(generator.check()) << fault.what << "\n" << out.str();
        EXPECT_NE(out.str().find(fault.finding), std::string::npos) << fault.what << "\n" << out.str();
    }
}

// A device's cast queues behind a lock on its ballot's row (as behind another cast of the same ballot: a resend
// racing the first send, with the shared login; the lock is taken by the superuser, since no device may hold a
// transaction open); the sampler sees it wait, and for which table's row.
TEST(LoadGenerator, theLockSamplerNamesTheRowADeviceWaitsFor) {
    TestDatabase db(/*withDemo=*/true);
    auto& cluster = PgTestCluster::shared();
    const auto official = optionsFor(db).official;
    auto device = official;
    device.user = cluster.clientUser();
    device.password = cluster.clientPassword();
    std::string error;
    auto voter = OfficialConnection::open(device, error);
    ASSERT_TRUE(voter) << error;
    std::unique_ptr<PGconn, decltype(&PQfinish)> first(PQconnectdb(db.superConnInfo().c_str()), &PQfinish);
    const std::string minister =
        db.superQuery("SELECT id FROM public.fmindividual WHERE ministerfilenumber = 1001").at(0).at("id");
    const std::string candidate = db.superQuery("SELECT min(individual_id) AS c FROM vote.candidate").at(0).at("c");
    const auto ballot = voter->query("SELECT ballotid FROM vote.can_minister_login_to_vote(" + minister + ")");
    ASSERT_TRUE(ballot && !ballot->empty()) << voter->lastError();
    const std::string key = ballot->front().at("ballotid").value_or("");

    const std::string cast = "SELECT * FROM vote.submit_vote(" + key + ", '{" + candidate + "}')";
    ASSERT_TRUE(PgTestCluster::query(first.get(), "BEGIN", error) &&
                PgTestCluster::query(first.get(), "SELECT FROM " + storedBallot(key) + " FOR UPDATE", error))
        << error;
    std::optional<std::vector<AdminRow>> answer;
    std::thread resend([&] { answer = voter->query(cast); });
    LockSampler sampler(official, "velto\\_admin", std::chrono::milliseconds(10));
    // Sampled until the wait shows, a bounded number of times (not timed: a wait that never shows fails).
    LockSampler::Summary seen;
    for (int i = 0; i < 1000 && seen.samplesWithWaits == 0; ++i) {
        ASSERT_TRUE(sampler.sampleOnce(error)) << error;
        seen = sampler.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(seen.maxWaiting, 1);
    EXPECT_EQ(seen.byTarget.count("row of vote.ballot_record"), 1u) << seen.line();
    PgTestCluster::query(first.get(), "ROLLBACK", error);
    resend.join();
    ASSERT_TRUE(answer) << voter->lastError();
    EXPECT_EQ(answer->front().at("submitvote"), OptString("t")) << "the cast went on once the first was taken back";
}

TEST(LoadGenerator, loadsOnlyServersOnThisMachine) {
    const std::pair<const char*, bool> hosts[] = {
        {"127.0.0.1", true},
        {"127.3.4.5", true},
        {"::1", true},
        {"localhost", true},
        {"/run/postgresql", true},
        {"127.0.0.1,127.0.0.2", true},
        {"10.0.0.1", false},
        {"127.0.0.1,10.0.0.1", false},
        {"128.0.0.1", false},
        {"", false},
        {"localhost.example.com", false},
        {"127.0.0.1,", true},
    };
    for (const auto& [host, loopback] : hosts) {
        EXPECT_EQ(isLoopbackAddress(host), loopback) << host;
    }
    TestDatabase db;
    auto options = optionsFor(db);
    options.deviceAddress = "192.0.2.1";
    std::ostringstream out, err;
    LoadGenerator generator(options, out, err);
    std::string error;
    EXPECT_FALSE(generator.prepare(error));
    EXPECT_NE(error.find("only to servers on this machine"), std::string::npos) << error;
    EXPECT_EQ(db.superQuery("SELECT count(*) AS n FROM vote.voting_session").at(0).at("n"), "0")
        << "nothing was prepared";
}

} // namespace
