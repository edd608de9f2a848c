// Every device logs in as the same role, and a role may watch its own sessions' statements. A
// device must not see another device's statements: they name the minister, the ballot key and the
// chosen candidates, so watching them would tie a minister to their choices.
#include "CandidateList.h"
#include "Minister.h"
#include "PgTestCluster.h"
#include "ServerTestConnection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One device votes for minister 1001 with the client's statements; another, at the same time, reads
// pg_stat_activity. A device's own login may not read it at all (the server runs none but the client's
// statements for it), so the watcher is the superuser acting as the devices' role: it sees what the role's
// rights show of the others, beneath that guard. Returns what it saw of the first's session (pid, state and
// query), or nothing when it saw no session.
std::vector<ResultRow> activitySeenByAnotherDevice(const TestDatabase& db, std::string& ballot) {
    const std::string activity = "SELECT pid, coalesce(state, '') AS state, coalesce(query, '') AS query "
                                 "FROM pg_stat_activity WHERE usename = 'velto_admin' AND pid <> pg_backend_pid()";
    {
        ServerTestConnection device(db.clientConnInfo());
        EXPECT_TRUE(device.refused(activity)) << "a device read the server's activity: " << device.lastError();
    }
    ServerTestConnection voter(db.clientConnInfo());
    const auto watcher = ServerTestConnection::actingAs(db.superConnInfo(), "velto_admin");
    EXPECT_TRUE(voter.ok()) << voter.lastError();
    const auto minister = voter.lastRow(Minister::lookupStatement("1001"))["id"];
    ballot = voter.lastRow(Minister::eligibilityStatement(minister))["ballotid"];
    const auto candidate = voter.lastRow(CandidateList::candidatesQuery)["id"];
    EXPECT_EQ(voter.lastRow("SELECT * FROM vote.submit_vote(" + ballot + ", '{" + candidate + "}')")["submitvote"],
              "t");
    return watcher->rows(activity);
}

TEST(ActivitySecrecy, aDeviceSeesNothingOfAnotherDevicesStatements) {
    TestDatabase db(/*withDemo=*/true);
    std::string ballot;
    const auto seen = activitySeenByAnotherDevice(db, ballot);
    ASSERT_EQ(seen.size(), 1u) << "the watcher sees that the other session exists";
    EXPECT_EQ(seen[0].at("query"), "");
    EXPECT_EQ(seen[0].at("query").find(ballot), std::string::npos);
}

TEST(ActivitySecrecy, withActivityTrackingTheWatcherWouldSeeTheBallot) {
    // The role's setting switched back on for this database only: the probe above must then see the
    // statement, or it proves nothing.
    TestDatabase db(/*withDemo=*/true);
    db.superQuery("ALTER ROLE velto_admin IN DATABASE \"" + db.name() + "\" SET track_activities = on");
    std::string ballot;
    const auto seen = activitySeenByAnotherDevice(db, ballot);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].at("query").find("submit_vote(" + ballot), std::string::npos) << seen[0].at("query");
    db.superQuery("ALTER ROLE velto_admin IN DATABASE \"" + db.name() + "\" RESET track_activities");
}

} // namespace
