/*
 * Times the four statements a device sends before the minister chooses, on a bare libpq
 * connection, first on a fresh backend and then again on the same one. TimedConnection measures
 * each statement both as wall time and as the backend process's processor time from /proc, and
 * visit sends the four in the order of statementNames, deleting the opened ballot afterwards so
 * every repetition starts alike. measure times the connection and runs the cold visit and then the
 * warm one, and report turns many samples into tables of medians.
 */
#include "FirstCalls.h"

#include "BareLibpq.h"

#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "LatencySeries.h"
#include "Minister.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <numeric>

namespace FirstCalls {

// The names follow the indices 0..3 that visit stores each statement's times under.
const std::array<const char*, statementCount> statementNames = {"minister lookup", "current session", "eligibility",
                                                                "candidate list"};

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time the backend has used so far, in milliseconds (the first field of its schedstat, in
// nanoseconds); negative when it cannot be read.
double backendMilliseconds(int pid) {
    // The file exists only for a process on this machine, so a backend elsewhere reads as -1.
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double nanoseconds = -1;
    // The first schedstat field is in nanoseconds, so 2,500,000 reads as 2.5 ms.
    return in >> nanoseconds ? nanoseconds / 1e6 : -1;
}

// Sends statements on one connection and times each.
class TimedConnection {
public:
    explicit TimedConnection(PGconn* connection) : m_connection(connection), m_pid(PQbackendPID(connection)) {}

    // Sends `sql` and stores its times in `wall` and `backend`; null with `error` set unless the server answered
    // with rows (or, for the deletion, with a command status).
    BareResult run(const std::string& sql, double& wall, double& backend, std::string& error) {
        // Reading the backend's account before the clock starts keeps that file read out of the
        // wall time.
        const double backendBefore = backendMilliseconds(m_pid);
        const auto start = Clock::now();
        BareResult result(PQexec(m_connection, sql.c_str()));
        wall = millisecondsSince(start);
        const double backendAfter = backendMilliseconds(m_pid);
        // The processor time is the difference of the two readings, or -1 when either could not be
        // read.
        backend = backendBefore >= 0 && backendAfter >= 0 ? backendAfter - backendBefore : -1;
        const auto status = PQresultStatus(result.get());
        // Any status other than rows or a command status, including a failed statement, gives a
        // null result with the connection's message.
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            error = sql + ": " + PQerrorMessage(m_connection);
            return nullptr;
        }
        return result;
    }
    BareResult run(const std::string& sql, Times& times, int statement, std::string& error) {
        return run(sql, times.wall.at(statement), times.backend.at(statement), error);
    }

private:
    PGconn* m_connection;
    int m_pid;
};

// The four statements, in the order a visit sends them, timed into `times`; then the opened ballot deleted.
bool visit(TimedConnection& c, const std::string& fileNumber, Times& times, std::string& error) {
    BareResult lookup = c.run(Minister::lookupStatement(fileNumber), times, 0, error);
    // An empty id means either a failed query, whose error is already set, or a lookup that found
    // no row, which gets its own message below.
    const std::string id = lookup ? bareLastValue(lookup.get(), "id") : "";
    if (id.empty()) {
        error = lookup ? "file number " + fileNumber + " found no minister" : error;
        return false;
    }
    if (!c.run(JOVVotingSession::currentSessionStatement, times, 1, error)) {
        return false;
    }
    BareResult eligibility = c.run(Minister::eligibilityStatement(id), times, 2, error);
    if (!eligibility) {
        return false;
    }
    // A minister who may not vote ends the visit, so every sample has followed the same path
    // through the server.
    if (bareLastValue(eligibility.get(), "ministercanvote") != "t") {
        error = "minister " + fileNumber + " may not vote: " + bareLastValue(eligibility.get(), "errormessage");
        return false;
    }
    if (!c.run(CandidateList::candidatesQuery, times, 3, error)) {
        return false;
    }
    double wall = 0;
    double backend = 0;
    // The deletion is timed into locals that are thrown away, so it appears in no table.
    BareResult deleted =
        c.run(Minister::deletionStatement(bareLastValue(eligibility.get(), "ballotid")), wall, backend, error);
    // PQcmdTuples gives the affected row count as text; anything other than exactly "1" means the
    // ballot opened by this visit was not the one row deleted.
    if (deleted && std::string(PQcmdTuples(deleted.get())) != "1") {
        error = "the opened ballot of minister " + fileNumber + " was not deleted";
        return false;
    }
    return deleted != nullptr;
}

} // namespace

bool measure(const std::string& conninfo, const std::string& fileNumber, Sample& sample, std::string& error) {
    // The connection time is measured even when connecting fails; then it is stored but the call
    // returns false.
    const auto start = Clock::now();
    BareConnection connection(PQconnectdb(conninfo.c_str()));
    sample.connect = millisecondsSince(start);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = PQerrorMessage(connection.get());
        return false;
    }
    TimedConnection c(connection.get());
    // Both visits share one backend: the first finds it fresh (cold), the second after the first
    // has run (warm); the warm visit is skipped if the cold one fails.
    return visit(c, fileNumber, sample.cold, error) && visit(c, fileNumber, sample.warm, error);
}

std::string report(const std::vector<Sample>& samples) {
    const auto medianOf = [&](const std::function<double(const Sample&)>& of) {
        LatencySeries series;
        for (const Sample& s : samples) {
            // LatencySeries takes integer nanoseconds, so a time of 1.2345 ms is stored as
            // 1,234,500 before its median is read back in milliseconds.
            series.add(std::llround(of(s) * 1e6));
        }
        return series.percentileMs(50);
    };
    const auto sum = [](const std::array<double, statementCount>& times) {
        return std::accumulate(times.begin(), times.end(), 0.0);
    };
    std::string out = fmt::format("{} repetitions, medians in ms\n", samples.size());
    // `kind` points at either the wall or the backend array of Times, so one table layout serves
    // both.
    const auto table = [&](const char* title, std::array<double, statementCount> Times::*kind) {
        out += fmt::format("\n{:<24} {:>9} {:>9} {:>10}\n", title, "cold", "warm", "cold/warm");
        const auto row = [&](const std::string& name, double cold, double warm) {
            // The ratio is printed as 0 when the warm median is 0, instead of dividing by zero.
            out += fmt::format("{:<24} {:>9.2f} {:>9.2f} {:>9.2f}x\n", name, cold, warm, warm > 0 ? cold / warm : 0.0);
        };
        for (int i = 0; i < statementCount; ++i) {
            row(statementNames.at(i), medianOf([&](const Sample& s) { return (s.cold.*kind).at(i); }),
                medianOf([&](const Sample& s) { return (s.warm.*kind).at(i); }));
        }
        // This row is the median of each sample's sum, which can differ from the sum of the four
        // medians above.
        row("the four together", medianOf([&](const Sample& s) { return sum(s.cold.*kind); }),
            medianOf([&](const Sample& s) { return sum(s.warm.*kind); }));
    };
    table("waited for", &Times::wall);
    // The processor-time table is left out when the first sample's first backend time could not be
    // read; with no samples at all it is printed.
    if (samples.empty() || samples.front().cold.backend.front() >= 0) {
        table("backend processor time", &Times::backend);
    }
    out += fmt::format("\nconnection (TLS, SCRAM, new backend), not counted above: {:.2f} ms\n",
                       medianOf([](const Sample& s) { return s.connect; }));
    return out;
}

} // namespace FirstCalls
