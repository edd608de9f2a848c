// The voting devices through PgBouncer in transaction mode: the client keeps nothing on the server from one
// statement to the next, and the pooler lets in only the devices, each with its own password.
#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "PgTestCluster.h"
#include "RecordingSessionDelegate.h"
#include "ServerTestConnection.h"
#include "VotingDevices.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Run with the pooler logging in to the server as each device (a pool per device), and as one role for all
// devices (one pool).
class PoolerTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Every server connection is tested before it is handed out, so a backend ended between two
        // statements is replaced rather than handed to the next statement.
        PoolerLimits limits{/*serverConnections=*/6, /*perLogin=*/2, /*checkBeforeReuse=*/true};
        limits.oneServerLogin = oneLogin();
        PgTestCluster::shared().startPooler(limits);
    }
    void TearDown() override { PgTestCluster::shared().stopPooler(); }
    bool oneLogin() const { return GetParam(); }
    // The role the server sees a device's statements under.
    std::string serverLoginOf(const DeviceRole& device) const { return oneLogin() ? "jov_pooled_device" : device.name; }

    // Ends every server backend of the login and returns how many there were.
    int endBackendsOf(const std::string& role) {
        return std::stoi(m_db.superQuery("SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, 10000)) AS n "
                                         "FROM pg_stat_activity WHERE usename = '" +
                                         role + "'")
                             .at(0)
                             .at("n"));
    }

    TestDatabase m_db{/*withDemo=*/true};
};

INSTANTIATE_TEST_SUITE_P(ServerLogins, PoolerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OneServerLogin" : "LoginPerDevice"; });

// Each statement of a whole visit runs on a server backend the previous statement never saw: whatever the
// client kept in a server session (a setting, a prepared statement, a transaction) would be gone.
TEST_P(PoolerTest, aVisitNeedsNothingKeptOnTheServerBetweenStatements) {
    const DeviceRole device = addDevice(m_db, "pooled");
    JOVVotingSession session(PgTestCluster::shared().throughPooler(*deviceSettings(m_db, device)));
    RecordingSessionDelegate delegate;
    session.setDelegate(&delegate);
    const auto minister = session.minister();
    std::shared_ptr<CandidateList> ballot;
    OptString error;
    const std::vector<std::pair<const char*, std::function<bool()>>> steps = {
        {"lookup", [&] { return minister->lookupMinisterwithPin("1001"); }},
        {"current session", [&] { return session.votingSessionData().votingOpen(); }},
        {"eligibility", [&] { return minister->canVote(error); }},
        {"candidates",
         [&] {
             auto list = VeltoSessionBasedObject::create<CandidateList>(&session);
             list->loadCandidates();
             list->setMaxCandidatesAllowed(2);
             list->selectRowAtIndexPath(IndexPath{0, 0}, nullptr);
             ballot = list->selectedCandidates();
             return ballot->rowCount() == 1;
         }},
        {"submit", [&] { return minister->submitVoteForCandidates(ballot, error); }},
    };
    ASSERT_TRUE(session.connect()) << session.connectionError().value_or("");
    for (const auto& [name, step] : steps) {
        EXPECT_TRUE(step()) << name << ": " << error.value_or("");
        EXPECT_GE(endBackendsOf(serverLoginOf(device)), 1)
            << "after " << name << ": the statement had no backend of its own";
    }
    EXPECT_TRUE(session.isConnected());
    EXPECT_EQ(delegate.fatalDisconnects, 0);
    EXPECT_TRUE(delegate.sqlErrors.empty()) << delegate.sqlErrors.front();
    EXPECT_EQ(m_db.superQuery("SELECT sum(votes) AS n FROM vote.candidate_tally").at(0).at("n"), "1");
}

// The pooler knows every login's secret it may use, so it must hand out none but the devices': an official,
// a revoked device or a wrong password get nothing through it.
TEST_P(PoolerTest, onlyDevicesWithTheirOwnPasswordsGetThrough) {
    auto& cluster = PgTestCluster::shared();
    const DeviceRole device = addDevice(m_db, "door");
    const DeviceRole revoked = addDevice(m_db, "gone");
    ServerTestConnection official(m_db.adminConnInfo());
    ASSERT_TRUE(official.query("SELECT vote_admin.revoke_device('" + revoked.name + "')")) << official.lastError();
    struct Case {
        const char* who;
        std::string conninfo;
        bool admitted;
    };
    const std::vector<Case> cases = {
        {"a device with its password", deviceConnInfo(m_db, device), true},
        {"the shared client role", m_db.clientConnInfo(), true},
        {"a device with another's password", deviceConnInfo(m_db, {device.name, revoked.password}), false},
        {"a revoked device", deviceConnInfo(m_db, revoked), false},
        {"the official", m_db.adminConnInfo(), false},
    };
    for (const auto& c : cases) {
        ServerTestConnection connection(cluster.throughPooler(c.conninfo));
        const bool admitted = connection.ok() && connection.query("SELECT 1");
        EXPECT_EQ(admitted, c.admitted) << c.who << ": " << connection.lastError();
    }
}

// PgBouncer sets what describes a client (its name, encoding, date style, time zone) on a server connection
// before it hands it to a device that describes itself otherwise, and resets the connection after every
// transaction (DISCARD ALL): the server's guard on device logins lets both through, so such devices share the
// pool's connections and vote.
TEST_P(PoolerTest, devicesThatDescribeThemselvesDifferentlyShareThePool) {
    auto& cluster = PgTestCluster::shared();
    const DeviceRole device = addDevice(m_db, "named");
    std::vector<std::unique_ptr<ServerTestConnection>> kiosks;
    for (const char* name : {"kiosk_a", "kiosk_b", "kiosk_c"}) {
        kiosks.push_back(std::make_unique<ServerTestConnection>(cluster.throughPooler(deviceConnInfo(m_db, device)) +
                                                                " application_name=" + name));
        ASSERT_TRUE(kiosks.back()->ok()) << kiosks.back()->lastError();
    }
    for (int round = 0; round < 3; ++round) {
        for (auto& kiosk : kiosks) {
            EXPECT_EQ(kiosk->lastRow(JOVVotingSession::currentSessionStatement)["votingopen"], "t")
                << kiosk->lastError();
        }
    }
    const std::string id = kiosks[0]->lastRow(Minister::lookupStatement("1004"))["id"];
    const std::string key = kiosks[1]->lastRow(Minister::eligibilityStatement(id))["ballotid"];
    const std::string candidate = kiosks[2]->lastRow(CandidateList::candidatesQuery)["id"];
    EXPECT_EQ(kiosks[0]->lastRow("SELECT * FROM vote.submit_vote(" + key + ", '{" + candidate + "}')")["submitvote"],
              "t");
}

} // namespace
