// jov-loadgen's core against the test server: a short run straight to the server and one through PgBouncer
// with far more devices than server connections, each checked against what the server recorded; the check
// itself catches a server that disagrees; and nothing but a server on this machine is ever loaded.
#include "LoadGenerator.h"
#include "LoopbackAddress.h"
#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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

TEST(LoadGenerator, manyDevicesShareFewServerConnectionsThroughThePooler) {
    auto& cluster = PgTestCluster::shared();
    cluster.startPooler({/*serverConnections=*/4, /*perLogin=*/1});
    TestDatabase db;
    auto options = optionsFor(db);
    options.devicePort = std::to_string(cluster.poolerPort());
    options.devices = 24;
    options.visits = 48;
    std::ostringstream out, err;
    LoadGenerator generator(options, out, err);
    EXPECT_EQ(generator.run(), 0) << out.str() << err.str() << cluster.poolerLog();
    EXPECT_EQ(acceptedMinisters(generator), options.visits + options.devices);
    cluster.stopPooler();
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
