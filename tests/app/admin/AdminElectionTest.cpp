/*
 * End-to-end tests of the election administration tool, run against a scratch PostgreSQL database
 * with the voting client's domain layer standing in for the ministers' devices. Each fixture test
 * drives the tool through `admin.run`, which yields an exit status and the captured stdout and
 * stderr. It then checks the printed text against the database, read through superuser queries
 * (`superValue`, `counters`). `Visit` casts ballots as a device would, so tallies, turnout and
 * audits have real ballots to work on. The free tests build their own database and check secrecy
 * (swapped choices give identical output), settings-file handling, lost connections and role
 * checks.
 */
#include "AdminTestSupport.h"
#include "Candidate.h"
#include "CandidateList.h"
#include "HeldTransaction.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "RecordingSessionDelegate.h"
#include "TallyChart.h"
#include "VotingDevices.h"

#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Six ministers with file numbers 7001 to 7006; every test that logs a minister in uses one of
// these numbers.
const std::string ministersCsv = "firstname,lastname,filenumber\n"
                                 "Amara,Nwosu,7001\nBruno,Keller,7002\nChen,Wei,7003\n"
                                 "Dalia,Haddad,7004\nEmil,Novak,7005\nFatou,Diallo,7006\n";
// Four candidates with an empty file-number column; the register test counts them as people
// without a file number.
const std::string candidatesCsv = "firstname,lastname,filenumber\nAda,Obi,\nBen,Cole,\nCara,Diaz,\nDan,Eze,\n";

// One device's visit: the minister logs in by file number and, unless `cast` is false, chooses the named
// candidates and submits, all through the client's domain layer. The session stays connected while the
// visit object lives (a device on the network).
class Visit {
public:
    // All checks use EXPECT rather than ASSERT, so a failed connect or login is reported and the
    // following steps still run, each failing on its own.
    Visit(std::shared_ptr<VeltoPGConnectionSettings> settings, int fileNumber, const std::vector<std::string>& choices,
          bool cast = true)
        : m_session(std::move(settings)) {
        // The delegate is declared before the session, so it is built first and destroyed after
        // it, and the pointer given here stays valid for the session's whole life.
        m_session.setDelegate(&m_delegate);
        EXPECT_TRUE(m_session.connect()) << m_session.connectionError().value_or("");
        auto minister = m_session.minister();
        // Logging in by file number opens the minister's ballot; with `cast` false the ballot
        // stays open, which the watch output counts as "still open".
        EXPECT_TRUE(minister->lookupMinisterwithPin(std::to_string(fileNumber)));
        OptString error;
        EXPECT_TRUE(minister->canVote(error)) << error.value_or("");
        if (!cast) {
            return;
        }
        auto list = VeltoSessionBasedObject::create<CandidateList>(&m_session);
        list->loadCandidates();
        // The allowance comes from the session's data, so the selection accepts as many choices as
        // the session allows (2 in the two-round test).
        list->setMaxCandidatesAllowed(m_session.votingSessionData().totalAllowed());
        for (const std::string& name : choices) {
            bool found = false;
            // Candidates are searched section by section, and at most 64 sections are tried.
            // Within a section, rows are walked until `listRowAtIndex` yields no `Candidate`,
            // which ends that section.
            for (int section = 0; section < 64 && !found; ++section) {
                for (int row = 0; !found; ++row) {
                    auto candidate = std::dynamic_pointer_cast<Candidate>(list->listRowAtIndex({section, row}));
                    if (!candidate) {
                        break;
                    }
                    if (candidate->name() == name) {
                        list->selectRowAtIndexPath({section, row}, nullptr);
                        found = true;
                    }
                }
            }
            EXPECT_TRUE(found) << name << " is not on the candidates' list";
        }
        // All chosen rows are submitted at once as one ballot; a name not found is simply left out
        // of it after the failed expectation.
        EXPECT_TRUE(minister->submitVoteForCandidates(list->selectedCandidates(), error)) << error.value_or("");
    }

private:
    // Held only for `setDelegate`; the tests never read what it records.
    RecordingSessionDelegate m_delegate;
    JOVVotingSession m_session;
};

// The number of bars in a chart: the most separate runs of the bar colour down any one column of pixels
// (every bar starts at the axis, so one column crosses them all).
int barsInChart(const std::string& path) {
    // A path that cannot be loaded gives a null image, and the loops below then see zero width and
    // the function returns 0.
    QImage image(QString::fromStdString(path));
    EXPECT_FALSE(image.isNull()) << path;
    int most = 0;
    for (int x = 0; x < image.width(); ++x) {
        int runs = 0;
        bool inBar = false;
        for (int y = 0; y < image.height(); ++y) {
            // The alpha byte is masked off so only the RGB value is compared with the chart's bar
            // colour.
            const bool bar = (image.pixel(x, y) & 0xffffffu) == TallyChart::barRgb;
            // A run starts on each pixel that is bar colour where the one above was not; for bars
            // stacked down a column, e.g. three bars crossed by one column, runs ends at 3.
            runs += bar && !inBar;
            inBar = bar;
        }
        most = std::max(most, runs);
    }
    return most;
}

// Each test gets a fresh `TestDatabase` and an `AdminTool` bound to it; `admin` is declared after
// `db`, so it is built from an already constructed database.
class AdminElection : public ::testing::Test {
protected:
    // Runs a command that must succeed: status 0 and nothing on stderr. The run is returned so
    // callers can check its stdout.
    AdminRun ok(const std::vector<std::string>& args) {
        AdminRun run = admin.run(args);
        EXPECT_EQ(run.status, 0) << run;
        EXPECT_EQ(run.err, "");
        return run;
    }
    // Takes the first column of the first row; `at(0)` throws if the query returns no rows, which
    // fails the test.
    std::string superValue(const std::string& sql) { return db.superQuery(sql).at(0).begin()->second; }
    std::string candidateId(const std::string& name) {
        // Finds a candidate's id by full name; the name is pasted into the SQL, so it must contain
        // no quote.
        return superValue("SELECT id FROM fmindividual WHERE firstname || ' ' || lastname = '" + name + "'");
    }
    // The votes of the round as the counters hold them, for comparison with what jov-admin says.
    std::map<std::string, int> counters(int round) {
        // Sums the tally rows per candidate of the round. In round 2 only the kept candidates have
        // rows, so the map holds just those two names.
        std::map<std::string, int> votes;
        for (const auto& row :
             db.superQuery("SELECT i.firstname || ' ' || i.lastname AS name, sum(t.votes) AS votes FROM "
                           "vote.candidate_tally AS t JOIN fmindividual AS i ON i.id = t.candidate_id "
                           "WHERE t.round_number = " +
                           std::to_string(round) + " GROUP BY i.id")) {
            votes[row.at("name")] = std::stoi(row.at("votes"));
        }
        return votes;
    }
    // The rows of a tally table printed by jov-admin: name -> votes.
    static std::map<std::string, int> printedVotes(const std::string& out, const std::vector<std::string>& names) {
        // Each printed row reads rank, votes, name. A tied rank such as "2=" is read as one token,
        // so the next field is always the count.
        std::map<std::string, int> votes;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            for (const auto& name : names) {
                // The name must have two spaces on each side, which keeps it from matching a
                // summary line that mentions the name in other text.
                if (line.find("  " + name + "  ") != std::string::npos) {
                    std::istringstream fields(line);
                    std::string rank;
                    int count = -1;
                    // If the count cannot be parsed, `count` stays -1, and the comparison with the
                    // counters then fails visibly.
                    fields >> rank >> count;
                    votes[name] = count;
                }
            }
        }
        return votes;
    }

    TestDatabase db;
    AdminTool admin{db};
};

// --- Check-in codes: the setting with the session and on its own, and what the commands refuse

TEST_F(AdminElection, checkInCodesAreSetWithTheSessionOrWhileVotingIsClosed) {
    // Status 2 is what the tests expect for malformed arguments: `check-in` with neither a file
    // number nor --list, with both, or a code lifetime of 0.
    EXPECT_EQ(admin.run({"check-in"}).status, 2) << "a file number or --list";
    EXPECT_EQ(admin.run({"check-in", "7001", "--list"}).status, 2);
    EXPECT_EQ(admin.run({"create-session", "Audit Committee", "--allowance", "1", "--code-lifetime", "0"}).status, 2);

    const AdminRun created =
        ok({"create-session", "Audit Committee", "--allowance", "1", "--check-in", "--code-lifetime", "5"});
    EXPECT_NE(created.out.find("Ministers need a check-in code to vote (a code lives 5 minutes)"), std::string::npos)
        << created;
    const std::string session = superValue("SELECT id FROM vote.voting_session WHERE is_current");
    // The lifetime of 5 minutes is stored as an interval and prints as "00:05:00"; the flag prints
    // as "true".
    EXPECT_EQ(superValue("SELECT check_in_required::text || ' ' || check_in_lifetime FROM vote.voting_session WHERE "
                         "is_current"),
              "true 00:05:00");
    EXPECT_EQ(ok({"check-in", "--list"}).out, "Nobody holds an unused check-in code in the current round.\n");
    const AdminRun unknown = admin.run({"check-in", "4242"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Refused: No minister has file number 4242.\n");

    // The setting changes only while voting is closed.
    ok({"import", "ministers", admin.scratch().write("ministers.csv", ministersCsv)});
    ok({"import", "candidates", admin.scratch().write("candidates.csv", candidatesCsv)});
    ok({"voters", session});
    ok({"candidates", session});
    ok({"open"});
    // Changing the check-in setting while a round is open is refused with status 1, and the
    // message names the session.
    const AdminRun whileOpen = admin.run({"check-in-codes", "off"});
    EXPECT_EQ(whileOpen.status, 1);
    EXPECT_EQ(whileOpen.err,
              "Refused: Voting is open in session " + session + ": close it before changing its check-in codes.\n");

    ok({"close"});
    // Once voting is closed the setting can be switched off and back on; turning it on again takes
    // a new lifetime (20 minutes here).
    EXPECT_EQ(ok({"check-in-codes", "off"}).out,
              "Session " + session + ": no check-in codes; the file number alone lets a minister vote.\n");
    EXPECT_EQ(ok({"check-in-codes", "on", "--code-lifetime", "20"}).out,
              "Session " + session +
                  ": ministers need a check-in code to vote; a code lives 20 minutes. Check them in with: jov-admin "
                  "check-in FILE_NUMBER\n");
}

// --- Sessions that hold the shards of the counters: marked in the device sessions, ended all at once

TEST_F(AdminElection, theSessionsHoldingShardsAreMarkedAndEndedByOneCommand) {
    // Session, register, voters, candidates and open must come in this order before a device can
    // cast a ballot.
    ok({"create-session", "Finance Committee", "--allowance", "2"});
    const std::string session = superValue("SELECT id FROM vote.voting_session WHERE is_current");
    ok({"import", "ministers", admin.scratch().write("ministers.csv", ministersCsv)});
    ok({"import", "candidates", admin.scratch().write("candidates.csv", candidatesCsv)});
    ok({"voters", session});
    ok({"candidates", session});
    ok({"open"});
    // Before any device has voted, no session holds a shard, and the command ends nothing and
    // still succeeds.
    EXPECT_EQ(ok({"device", "end-shard-holders"}).out, "No device session holds a shard of the counters.\n");

    // Two logins of the shared role cast ballots in transactions they keep open (in a pipeline left without its
    // Sync: the one way a device's login can); a third is only connected.
    std::vector<std::unique_ptr<PGconn, decltype(&PQfinish)>> devices;
    // The backend pids of the two casting connections, in connect order; they are later compared
    // with the pids marked in the listing.
    std::vector<std::string> holders;
    for (int fileNumber : {7001, 7002, 7003}) {
        devices.emplace_back(PQconnectdb(db.clientConnInfo().c_str()), &PQfinish);
        PGconn* device = devices.back().get();
        ASSERT_EQ(PQstatus(device), CONNECTION_OK) << PQerrorMessage(device);
        // The third connection stays idle, so it holds no shard and must survive
        // `end-shard-holders`.
        if (fileNumber == 7003) {
            continue;
        }
        holders.push_back(std::to_string(PQbackendPID(device)));
        std::string error;
        // Calls the voting functions directly with the device's connection, skipping the client
        // layer; the returned ballot id goes into the submit call.
        const auto ballot = PgTestCluster::query(
            device, "SELECT * FROM vote.can_minister_login_to_vote(" + ministerId(db, fileNumber) + ")", error);
        ASSERT_TRUE(ballot) << error;
        // The cast's transaction is kept open, so the tally rows it wrote stay uncommitted and
        // held by that backend.
        const auto cast = runHoldingTransaction(device,
                                                "SELECT * FROM vote.submit_vote(" + ballot->at(0).at("ballotid") +
                                                    ", '{" + candidateId("Ada Obi") + "}')",
                                                error);
        ASSERT_TRUE(cast && cast->at(0).at("submitvote") == "t") << error;
    }
    const AdminRun listed = ok({"device", "sessions"});
    EXPECT_NE(listed.out.find("Holds a shard"), std::string::npos) << listed;
    // Each row: the pid first, whether it holds a shard last.
    std::vector<std::string> marked;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) {
        // Only rows for the shared device role are read; each row starts with its pid.
        if (line.find("velto_admin") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string pid;
        fields >> pid;
        // The last three non-blank characters of a row are "yes" when that session holds a shard.
        if (line.substr(line.find_last_not_of(' ') - 2, 3) == "yes") {
            marked.push_back(pid);
        }
    }
    // The comparison is ordered, so the listing must show the two holders in the order they
    // connected.
    EXPECT_EQ(marked, holders) << listed;
    EXPECT_EQ(ok({"device", "end-shard-holders"}).out, "2 device sessions holding a shard of the counters ended.\n");
    // Of the three device connections only the idle one is left, so exactly one session of the
    // shared role remains.
    EXPECT_EQ(superValue("SELECT count(*) FROM pg_stat_activity WHERE usename = 'velto_admin'"), "1")
        << "the session holding no shard stays";
    // Ending the holders' backends aborts their open transactions, so neither cast is committed
    // and the total is 0 (with `coalesce` covering the case of no rows).
    EXPECT_EQ(superValue("SELECT coalesce(sum(votes), 0) FROM vote.candidate_tally"), "0")
        << "the held casts were rolled back";
}

// --- A whole election run by jov-admin alone, the ministers voting on the devices

TEST_F(AdminElection, twoRoundsFromImportToAuditedTally) {
    ok({"create-session", "Finance Committee", "--allowance", "2"});
    const std::string session = superValue("SELECT id FROM vote.voting_session WHERE is_current");
    // The session id is right-aligned in the seven-character "Session" column; an id "12", for
    // example, is preceded by five spaces.
    EXPECT_EQ(ok({"sessions"}).out, "Session  Committee          Round  Allowance  Voting  Current\n" +
                                        std::string(7 - session.size(), ' ') + session +
                                        "  Finance Committee      1          2  closed  yes\n");
    ok({"import", "ministers", admin.scratch().write("ministers.csv", ministersCsv)});
    ok({"import", "candidates", admin.scratch().write("candidates.csv", candidatesCsv)});
    const AdminRun register_ = ok({"register"});
    EXPECT_EQ(register_.out.substr(0, register_.out.find('\n')), "Id  File number  Name");
    EXPECT_NE(register_.out.find("         7001  Amara Nwosu\n"), std::string::npos) << register_;
    EXPECT_NE(register_.out.find("               Ada Obi\n"), std::string::npos) << register_;
    // One header line plus 6 ministers and 4 candidates gives 11 newlines.
    EXPECT_EQ(std::count(register_.out.begin(), register_.out.end(), '\n'), 11); // the header and ten people
    EXPECT_EQ(ok({"voters", session}).out, "Session " + session + ": 6 voters, every minister of the register.\n");
    EXPECT_EQ(ok({"candidates", session}).out,
              "Session " + session + ": 4 candidates for its coming round, every imported candidate.\n");

    // A device with a role of its own, set up from the lines jov-admin prints.
    const std::string device = "booth_" + db.name().substr(2);
    const AdminRun added = ok({"device", "add", device});
    const auto password = added.out.find("password = ");
    ASSERT_NE(password, std::string::npos) << added;
    // The password is taken from just after "password = " (11 characters) up to the end of that
    // line.
    const DeviceRole booth{device, added.out.substr(password + 11, added.out.find('\n', password) - password - 11)};
    for (const std::string& line :
         std::vector<std::string>{"user = " + device + "\n", "sslmode = verify-full\n",
                                  "sslrootcert = /etc/jov-voting/ca.crt\n", "address = 127.0.0.1\n"}) {
        EXPECT_NE(added.out.find(line), std::string::npos) << line;
    }

    EXPECT_EQ(ok({"open"}).out, "Voting is open: session " + session + " (Finance Committee), round 1.\n");
    { Visit(deviceSettings(db, booth), 7001, {"Ada Obi", "Ben Cole"}); }
    { Visit(db.clientSettings(), 7002, {"Ada Obi"}); }
    { Visit(db.clientSettings(), 7003, {"Ben Cole", "Cara Diaz"}); }
    { Visit(deviceSettings(db, booth), 7004, {"Cara Diaz", "Ada Obi"}); }
    // Minister 7005 logs in without casting and stays connected. This gives 5 ballots opened and 4
    // cast, with one still open on one connected device.
    auto midVisit = std::make_unique<Visit>(deviceSettings(db, booth), 7005, std::vector<std::string>{}, false);

    // Watching twice prints the same turnout line twice, because nothing changes between the two
    // reads.
    const AdminRun watching = ok({"watch", "--count", "2"});
    const std::string turnout = "Session " + session +
                                " round 1 open: voters 6, ballots opened 5, cast 4, abandoned 0, still open 1; "
                                "devices connected 1\n";
    EXPECT_EQ(watching.out, turnout + turnout);
    // The device still connected is listed, and can be ended; nothing but a device's session can.
    const AdminRun devices = ok({"device", "sessions"});
    const auto deviceLine = devices.out.find(device);
    ASSERT_NE(deviceLine, std::string::npos) << devices;
    const auto lineStart = devices.out.rfind('\n', deviceLine) + 1;
    // The text between the line start and the device name is the pid with its padding; `stoi`
    // drops the leading blanks.
    const std::string pid = std::to_string(std::stoi(devices.out.substr(lineStart, deviceLine - lineStart)));
    EXPECT_EQ(ok({"device", "end", pid}).out, "Session " + pid + " ended.\n");
    EXPECT_NE(ok({"watch", "--count", "1"}).out.find("still open 1; devices connected 0\n"), std::string::npos);
    // The checkpointer is a server process that belongs to no device, so ending it must be
    // refused.
    const std::string official = superValue("SELECT pid FROM pg_stat_activity WHERE backend_type = 'checkpointer'");
    const AdminRun notDevice = admin.run({"device", "end", official});
    EXPECT_EQ(notDevice.status, 1) << notDevice;
    EXPECT_EQ(notDevice.err, "Refused: Process " + official + " is not a session of a voting device.\n");

    // Tally and audit are both refused with status 1 while the round is open.
    const AdminRun early = admin.run({"tally"});
    EXPECT_EQ(early.status, 1) << early;
    EXPECT_EQ(early.err, "Refused: Voting is open in round 1 of session " + session + ": close it before the tally.\n");
    EXPECT_EQ(admin.run({"audit"}).status, 1);

    ok({"close"});
    const std::string csv = admin.scratch().file("round1.csv");
    const std::string chart = admin.scratch().file("round1.png");
    // Round 1 votes: Ada Obi from 7001, 7002 and 7004 (3); Ben Cole from 7001 and 7003 (2); Cara
    // Diaz from 7003 and 7004 (2); Dan Eze from nobody (0).
    const AdminRun first = ok({"tally", "--csv", csv, "--chart", chart});
    const std::vector<std::string> names = {"Ada Obi", "Ben Cole", "Cara Diaz", "Dan Eze"};
    EXPECT_EQ(printedVotes(first.out, names), counters(1));
    // The printed table and the counters must agree with each other and with the votes traced
    // above.
    EXPECT_EQ(counters(1),
              (std::map<std::string, int>{{"Ada Obi", 3}, {"Ben Cole", 2}, {"Cara Diaz", 2}, {"Dan Eze", 0}}));
    EXPECT_NE(first.out.find("Finance Committee, session " + session + ", round 1: 4 ballots cast of 6 voters.\n"),
              std::string::npos)
        << first;
    EXPECT_NE(first.out.find("  2=      2  Ben Cole "), std::string::npos) << first;
    EXPECT_NE(first.out.find("  2=      2  Cara Diaz"), std::string::npos) << first;
    EXPECT_NE(first.out.find("= tied"), std::string::npos);
    EXPECT_EQ(readFile(csv), "\"rank\",\"votes\",\"candidate\",\"candidate_id\"\n\"1\",\"3\",\"Ada Obi\",\"" +
                                 candidateId("Ada Obi") + "\"\n\"2=\",\"2\",\"Ben Cole\",\"" + candidateId("Ben Cole") +
                                 "\"\n\"2=\",\"2\",\"Cara Diaz\",\"" + candidateId("Cara Diaz") +
                                 "\"\n\"4\",\"0\",\"Dan Eze\",\"" + candidateId("Dan Eze") + "\"\n");
    // Only candidates with votes get a bar: 4 candidates minus one with 0 votes gives 3.
    EXPECT_EQ(barsInChart(chart), 3); // Dan Eze has no votes, so no bar
    // Tally --round 1 is repeated after the round has ended; an output path in a missing folder
    // fails with status 7 for either file.
    for (const char* option : {"--csv", "--chart"}) {
        const std::string nowhere = admin.scratch().file("no-such-folder/round1");
        const AdminRun unwritable = admin.run({"tally", "--round", "1", option, nowhere});
        EXPECT_EQ(unwritable.status, 7) << unwritable;
        EXPECT_NE(unwritable.err.find("cannot be written to " + nowhere), std::string::npos) << unwritable;
    }

    // The totals here follow from round 1: 5 ballots opened and 4 cast, and 2+1+2+2 = 7 choices,
    // each ballot choosing 1 or 2 candidates.
    const AdminRun audit = ok({"audit"});
    EXPECT_EQ(audit.out,
              "ok        ballots opened = cast + abandoned + still open (5 and 5)\n"
              "ok        ballots cast = cast ballots in the ballot table (none uncast or removed) (4 and 4)\n"
              "ok        cast ballots = ministers with a cast ballot (none cast twice) (4 and 4)\n"
              "ok        choices of the cast ballots = total of the counters (7 and 7)\n"
              "ok        every cast ballot chose 1 to 2 candidates (4 and 7)\n"
              "The books agree.\n");

    // Round 2 between the two leaders of round 1; the ballot left open in round 1 is abandoned.
    midVisit.reset();
    // Releasing the open visit first disconnects minister 7005; the next-round message then
    // reports the two kept candidates.
    EXPECT_EQ(ok({"next-round", "--keep", candidateId("Ada Obi"), candidateId("Cara Diaz")}).out,
              "Session " + session + " is in round 2 now, voting closed, with 2 candidates kept.\n");
    ok({"open"});
    { Visit(db.clientSettings(), 7001, {"Cara Diaz"}); }
    { Visit(deviceSettings(db, booth), 7002, {"Ada Obi"}); }
    { Visit(db.clientSettings(), 7005, {"Cara Diaz"}); }
    { Visit(db.clientSettings(), 7006, {"Cara Diaz"}); }
    // All four visits of round 2 cast and disconnected, so nothing is still open and no device is
    // connected.
    EXPECT_EQ(
        ok({"watch", "--count", "1"}).out,
        "Session " + session +
            " round 2 open: voters 6, ballots opened 4, cast 4, abandoned 0, still open 0; devices connected 0\n");
    ok({"close"});
    const AdminRun second = ok({"tally"});
    EXPECT_EQ(printedVotes(second.out, names), counters(2));
    // Round 2: Cara Diaz from 7001, 7005 and 7006 (3) and Ada Obi from 7002 (1); with no tie the
    // "= tied" note is absent.
    EXPECT_EQ(counters(2), (std::map<std::string, int>{{"Ada Obi", 1}, {"Cara Diaz", 3}}));
    EXPECT_EQ(second.out.find("= tied"), std::string::npos);
    EXPECT_NE(ok({"audit"}).out.find("The books agree."), std::string::npos);
    EXPECT_NE(ok({"audit", "--round", "1"}).out.find("ballots opened = cast + abandoned + still open (5 and 5)"),
              std::string::npos);

    ok({"device", "revoke", device});
    const std::string listed = ok({"device", "list"}).out;
    EXPECT_NE(listed.find(device), std::string::npos);
    // The device ran nothing but the client's statements: the server refused it none.
    EXPECT_NE(listed.find("Sessions  Refused\n"), std::string::npos) << listed;
    // The last field of the device list, its refused count, must be 0; the statement guard counts
    // each refusal for the device's login.
    EXPECT_EQ(listed.substr(listed.rfind(' ') + 1), "0\n") << listed;

    // Books that do not agree: a cast ballot removed behind the officials' back.
    db.superQuery("DELETE FROM vote.ballot_record WHERE ctid = (SELECT ctid FROM vote.ballot_record WHERE ballot_cast "
                  "AND round_number = 2 LIMIT 1)");
    // Deleting one cast ballot row leaves 3 rows against 4 counted casts. The audit reports
    // MISMATCH and exits with status 6.
    const AdminRun tampered = admin.run({"audit"});
    EXPECT_EQ(tampered.status, 6) << tampered;
    EXPECT_NE(tampered.out.find("MISMATCH  ballots cast = cast ballots in the ballot table (none uncast or removed) "
                                "(4 and 3)"),
              std::string::npos)
        << tampered;
}

// --- Steps that would change the election check what they were given first

// A tally whose output cannot be written ends nothing; next-round keeps only candidates of the round it ends; the
// committee's name needs no quotes; the counts read as counts.
TEST_F(AdminElection, stepsRefuseWhatTheyCannotDoBeforeChangingAnything) {
    // The committee name given as two arguments is joined with a space and stored as one name.
    const AdminRun created = ok({"create-session", "Finance", "Committee", "--allowance", "1"});
    const std::string session = superValue("SELECT id FROM vote.voting_session WHERE is_current");
    EXPECT_EQ(created.out, "Created session " + session +
                               " of Finance Committee (1 candidate a ballot). It is the current session now: round 1, "
                               "voting closed.\n");
    EXPECT_EQ(superValue("SELECT c.name FROM vote.committee c JOIN vote.voting_session s ON s.committee_id = c.id"),
              "Finance Committee");
    const std::string one = admin.scratch().write("one.csv", "firstname,lastname,filenumber\nAmara,Nwosu,7001\n");
    EXPECT_EQ(ok({"import", "ministers", one}).out, "Imported 1 minister from " + one + ".\n");
    ok({"import", "candidates", admin.scratch().write("candidates.csv", candidatesCsv)});
    EXPECT_EQ(ok({"voters", session}).out, "Session " + session + ": 1 voter, every minister of the register.\n");
    ok({"candidates", session});
    ok({"open"});
    { Visit(db.clientSettings(), 7001, {"Ada Obi"}); }
    ok({"close"});
    // The round's `tallied` flag reads "f" until a tally succeeds, which is how the test tells
    // that a failed tally ended nothing.
    const auto tallied = [&] {
        return superValue("SELECT tallied FROM vote.round WHERE session_id = " + session + " AND round_number = 1");
    };

    const std::string csv = admin.scratch().file("round1.csv");
    const std::string chart = admin.scratch().file("round1.png");
    const std::string nowhere = admin.scratch().file("no-such-folder/round1");
    // The scratch folder itself, used as a chart path that cannot be written because it is a
    // directory.
    const std::string folder = admin.scratch().file("");
    struct Unwritable {
        std::vector<std::string> options;
        std::string reported;
    };
    // Either unwritable output (the CSV in a missing folder, or the chart as a directory) must
    // stop the tally before anything is written or recorded.
    for (const Unwritable& c : std::vector<Unwritable>{
             {{"--csv", nowhere, "--chart", chart},
              "The result cannot be written to " + nowhere + ": No such file or directory. Nothing was tallied.\n"},
             {{"--csv", csv, "--chart", folder},
              "The chart cannot be written to " + folder + ": Is a directory. Nothing was tallied.\n"}}) {
        std::vector<std::string> args = {"tally"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const AdminRun run = admin.run(args);
        EXPECT_EQ(run.status, 7) << run;
        EXPECT_EQ(run.err, c.reported);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(tallied(), "f") << "the round was not ended";
        // Neither file exists afterwards, even in the case where only the chart path was bad.
        EXPECT_FALSE(std::filesystem::exists(csv) || std::filesystem::exists(chart)) << "nothing was written";
    }

    // Ministers' ids are no candidates of round 1: refused, naming them, nothing changed.
    ok({"import", "ministers",
        admin.scratch().write("late.csv", "firstname,lastname,filenumber\nBruno,Keller,7002\n")});
    const std::string minister = superValue("SELECT id FROM fmindividual WHERE ministerfilenumber = 7001");
    const std::string late = superValue("SELECT id FROM fmindividual WHERE ministerfilenumber = 7002");
    // The refusal names the minister's id before the late minister's id, in a different order from
    // the arguments, and leaves the valid candidate id out.
    const AdminRun stranger = admin.run({"next-round", "--keep", late, candidateId("Ada Obi"), minister});
    EXPECT_EQ(stranger.status, 1) << stranger;
    // After the refusal, the session is still in round 1 and the round is still not tallied.
    EXPECT_EQ(stranger.err, "Refused: ids " + minister + ", " + late + " were not candidates of round 1 of session " +
                                session +
                                ": keep only ids of its tally (jov-admin tally --round 1). Nothing was "
                                "changed.\n");
    EXPECT_EQ(superValue("SELECT round_number FROM vote.voting_session WHERE id = " + session), "1");
    EXPECT_EQ(tallied(), "f");
    const AdminRun alone = admin.run({"next-round", "--keep", minister});
    EXPECT_EQ(alone.err, "Refused: id " + minister + " was not a candidate of round 1 of session " + session +
                             ": keep only ids of its tally (jov-admin tally --round 1). Nothing was changed.\n");

    const AdminRun result = ok({"tally", "--csv", csv, "--chart", chart});
    EXPECT_NE(result.out.find(": 1 ballot cast of 1 voter.\n"), std::string::npos) << result;
    EXPECT_NE(result.out.find("Written: " + csv + "\nWritten: " + chart + "\n"), std::string::npos) << result;
    // A candidate id given twice is kept once, so the message reports 1 candidate kept.
    EXPECT_EQ(ok({"next-round", "--keep", candidateId("Ada Obi"), candidateId("Ada Obi")}).out,
              "Session " + session + " is in round 2 now, voting closed, with 1 candidate kept.\n");
}

// --- What the officials see cannot tie a minister to a choice

// Everything jov-admin shows of an election in which these ministers chose these candidates.
std::string everythingShown(const std::vector<std::pair<int, std::vector<std::string>>>& ballots) {
    // Each call builds its own database and tool, so earlier calls leave nothing behind that could
    // show in the output.
    TestDatabase db;
    AdminTool admin(db);
    std::string shown;
    const auto show = [&](const std::vector<std::string>& args) {
        const AdminRun run = admin.run(args);
        EXPECT_EQ(run.status, 0) << run;
        // The scratch directory's name differs from run to run; nothing else may.
        std::string text = run.out + run.err;
        // Every occurrence of the scratch path is replaced, since it differs between the databases
        // being compared.
        for (auto at = text.find(admin.scratch().file("")); at != std::string::npos;
             at = text.find(admin.scratch().file(""))) {
            text.replace(at, admin.scratch().file("").size(), "SCRATCH/");
        }
        shown += text;
    };
    show({"create-session", "Finance Committee", "--allowance", "2"});
    show({"import", "ministers", admin.scratch().write("ministers.csv", ministersCsv)});
    show({"import", "candidates", admin.scratch().write("candidates.csv", candidatesCsv)});
    // A fresh database holds just the one session, so the first row is the session created above.
    const std::string session = db.superQuery("SELECT id FROM vote.voting_session").at(0).at("id");
    show({"voters", session});
    show({"candidates", session});
    show({"open"});
    // The turnout and the session list are captured after each ballot, so any per-ballot
    // difference would show in the text.
    for (const auto& [fileNumber, choices] : ballots) {
        Visit(db.clientSettings(), fileNumber, choices);
        show({"watch", "--count", "1"});
        show({"sessions"});
    }
    show({"close"});
    show({"audit"});
    show({"tally"});
    show({"audit"});
    show({"device", "list"});
    show({"device", "sessions"});
    return shown;
}

// The first and swapped elections give every candidate one vote with ballots of sizes 1, 2 and 1.
// Only who chose what differs, so all output must match.
TEST(AdminSecrecy, choicesSwappedBetweenMinistersLookTheSameToTheOfficials) {
    const std::string first =
        everythingShown({{7001, {"Ada Obi"}}, {7002, {"Ben Cole", "Cara Diaz"}}, {7003, {"Dan Eze"}}});
    const std::string swapped =
        everythingShown({{7001, {"Ben Cole", "Cara Diaz"}}, {7002, {"Dan Eze"}}, {7003, {"Ada Obi"}}});
    const std::string other =
        everythingShown({{7001, {"Ada Obi"}}, {7002, {"Ada Obi", "Cara Diaz"}}, {7003, {"Dan Eze"}}});
    EXPECT_EQ(swapped, first);
    // The "other" election gives Ada Obi 2 votes and Ben Cole 0, and this changes the tally text.
    EXPECT_NE(other, first); // what is compared does show the result
}

// --- The settings file: the officials' password is kept as the client keeps its own

TEST(AdminSettings, aFileReadableByOthersIsRefusedAndThePasswordNeverShown) {
    TestDatabase db;
    AdminTool admin(db);
    ::chmod(admin.configPath().c_str(), 0644);
    // A settings file readable by others is refused with status 3, and the message says to chmod
    // it to 600 without echoing the password.
    const AdminRun run = admin.run({"sessions"});
    EXPECT_EQ(run.status, 3) << run;
    EXPECT_NE(run.err.find("chmod 600 " + admin.configPath()), std::string::npos) << run;
    EXPECT_EQ(run.err.find(PgTestCluster::shared().adminPassword()), std::string::npos);

    ::chmod(admin.configPath().c_str(), 0600);
    // A settings file with a wrong password for the officials' role fails to connect with status
    // 4, and the wrong password never appears on stderr.
    const std::string wrong = admin.scratch().write(
        "wrong.conf", "[server]\naddress = 127.0.0.1\nport = " + std::to_string(PgTestCluster::shared().port()) +
                          "\nuser = jov_official\npassword = not-the-password\nsslmode = verify-full\nsslrootcert = " +
                          PgTestCluster::shared().caCert() + "\n");
    const AdminRun refused =
        admin.runProgram({JOV_ADMIN_BINARY, "--config", wrong, "--database", db.name(), "sessions"});
    EXPECT_EQ(refused.status, 4) << refused;
    EXPECT_EQ(refused.err.find("not-the-password"), std::string::npos) << refused;
    // An unknown command gets the same status 2 as the malformed arguments above.
    EXPECT_EQ(admin.run({"no-such-command"}).status, 2);
}

// A settings file or an import file that cannot be had is told with the reason, and where to read up.
TEST(AdminSettings, aFileThatCannotBeHadIsToldWithTheReason) {
    TestDatabase db;
    AdminTool admin(db);
    // A settings path that does not exist gives status 3 and a message on where to find the
    // settings documentation.
    const std::string missing = admin.scratch().file("admin.conf.missing");
    const AdminRun noSettings =
        admin.runProgram({JOV_ADMIN_BINARY, "--config", missing, "--database", db.name(), "sessions"});
    EXPECT_EQ(noSettings.status, 3) << noSettings;
    EXPECT_EQ(noSettings.err, "The settings file " + missing +
                                  " does not exist. Create it as the Settings section of docs/administration.md "
                                  "(installed as /usr/share/doc/jov-admin/administration.md.gz) describes, or name "
                                  "another file with --config PATH.\n");
    // An import file that is missing or is a directory gives status 7, and the message carries the
    // system's reason.
    for (const auto& [file, why] : std::vector<std::pair<std::string, std::string>>{
             {admin.scratch().file("none.csv"), "No such file or directory"},
             {admin.scratch().file(""), "Is a directory"}}) {
        const AdminRun run = admin.run({"import", "ministers", file});
        EXPECT_EQ(run.status, 7) << run;
        EXPECT_EQ(run.err, "The file " + file + " cannot be read: " + why + ".\n");
    }
}

// A connection lost in the middle of a command is told as such, not as a refusal.
TEST(AdminSettings, aLostConnectionEndsTheCommandWithItsOwnStatus) {
    // The demo data gives `watch` a current session to report on, so it keeps running until its
    // connection is cut.
    TestDatabase db(/*withDemo=*/true);
    AdminTool admin(db);
    const pid_t watching = admin.start(admin.withSettings({"watch", "--count", "1000"}));
    bool connected = false;
    // Polls up to 400 times at 50 ms, about 20 seconds, for the tool's backend to appear under its
    // application name.
    for (int i = 0; i < 400 && !connected; ++i) { // bounded wait for its connection to show
        connected = db.superQuery("SELECT count(*) AS n FROM pg_stat_activity WHERE application_name = 'jov-admin'")
                        .at(0)
                        .at("n") == "1";
        if (!connected) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    EXPECT_TRUE(connected);
    // Ending the backend from the server side makes the running watch see a lost connection, which
    // must give status 4 rather than a refusal.
    db.superQuery("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'jov-admin'");
    const AdminRun run = admin.finish(watching);
    EXPECT_EQ(run.status, 4) << run;
    EXPECT_NE(run.err.find("The connection to the voting server was lost: "), std::string::npos) << run;
}

// The client's role, named in the settings file, gets no officials' function.
TEST(AdminSettings, theClientsRoleIsRefusedEveryOfficialsStep) {
    TestDatabase db(/*withDemo=*/true);
    AdminTool admin(db);
    const auto& cluster = PgTestCluster::shared();
    // Settings naming the client's own role connect fine, but the officials' step is refused with
    // status 1.
    const std::string client = admin.scratch().write(
        "client.conf", "[server]\naddress = 127.0.0.1\nport = " + std::to_string(cluster.port()) +
                           "\nuser = " + cluster.clientUser() + "\npassword = " + cluster.clientPassword() +
                           "\nsslmode = verify-full\nsslrootcert = " + PgTestCluster::shared().caCert() + "\n");
    const AdminRun run = admin.runProgram({JOV_ADMIN_BINARY, "--config", client, "--database", db.name(), "sessions"});
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_NE(run.err.find("needs the officials' role"), std::string::npos) << run;
}

} // namespace
