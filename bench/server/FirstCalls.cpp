#include "FirstCalls.h"

#include "BareLibpq.h"

#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"

#include <fmt/format.h>
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>

namespace FirstCalls {

const std::array<const char*, statementCount> statementNames = {"minister lookup", "current session", "eligibility",
                                                                "candidate list"};

namespace {

using Connection = BareConnection;
using Result = BareResult;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends `sql`, adds its time to `ms`; null with `error` set unless the server answered with rows (or, for the
// deletion, with a command status).
Result timed(PGconn* connection, const std::string& sql, double& ms, std::string& error) {
    const auto start = Clock::now();
    Result result(PQexec(connection, sql.c_str()));
    ms = millisecondsSince(start);
    const auto status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        error = sql + ": " + PQerrorMessage(connection);
        return nullptr;
    }
    return result;
}

// The four statements, in the order a visit sends them, timed into `times`; then the opened ballot deleted.
bool visit(PGconn* c, const std::string& fileNumber, std::array<double, statementCount>& times, std::string& error) {
    Result lookup = timed(c, Minister::lookupStatement(fileNumber), times[0], error);
    const std::string id = lookup ? bareLastValue(lookup.get(), "id") : "";
    if (id.empty()) {
        error = lookup ? "file number " + fileNumber + " found no minister" : error;
        return false;
    }
    if (!timed(c, JOVVotingSession::currentSessionStatement, times[1], error)) {
        return false;
    }
    Result eligibility = timed(c, Minister::eligibilityStatement(id), times[2], error);
    if (!eligibility) {
        return false;
    }
    if (bareLastValue(eligibility.get(), "ministercanvote") != "t") {
        error = "minister " + fileNumber + " may not vote: " + bareLastValue(eligibility.get(), "errormessage");
        return false;
    }
    if (!timed(c, CandidateList::candidatesQuery, times[3], error)) {
        return false;
    }
    double ignored = 0;
    Result deleted =
        timed(c, Minister::deletionStatement(bareLastValue(eligibility.get(), "ballotid")), ignored, error);
    if (deleted && std::string(PQcmdTuples(deleted.get())) != "1") {
        error = "the opened ballot of minister " + fileNumber + " was not deleted";
        return false;
    }
    return deleted != nullptr;
}

} // namespace

bool measure(const std::string& conninfo, const std::string& fileNumber, Sample& sample, std::string& error) {
    const auto start = Clock::now();
    Connection connection(PQconnectdb(conninfo.c_str()));
    sample.connect = millisecondsSince(start);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        error = PQerrorMessage(connection.get());
        return false;
    }
    return visit(connection.get(), fileNumber, sample.cold, error) &&
           visit(connection.get(), fileNumber, sample.warm, error);
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1) {
        return *middle;
    }
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

std::string report(const std::vector<Sample>& samples) {
    const auto column = [&](const std::function<double(const Sample&)>& of) {
        std::vector<double> values;
        values.reserve(samples.size());
        for (const Sample& s : samples) {
            values.push_back(of(s));
        }
        return median(values);
    };
    std::string out = fmt::format("{} repetitions, medians in ms\n\n", samples.size());
    out += fmt::format("{:<24} {:>9} {:>9} {:>10}\n", "statement", "cold", "warm", "cold/warm");
    const auto row = [&](const std::string& name, double cold, double warm) {
        out += fmt::format("{:<24} {:>9.2f} {:>9.2f} {:>9.2f}x\n", name, cold, warm, warm > 0 ? cold / warm : 0.0);
    };
    for (int i = 0; i < statementCount; ++i) {
        row(statementNames[i], column([i](const Sample& s) { return s.cold[i]; }),
            column([i](const Sample& s) { return s.warm[i]; }));
    }
    const auto sum = [](const std::array<double, statementCount>& times) {
        return std::accumulate(times.begin(), times.end(), 0.0);
    };
    row("the four together", column([&](const Sample& s) { return sum(s.cold); }),
        column([&](const Sample& s) { return sum(s.warm); }));
    out += fmt::format("\nconnection (TLS, SCRAM, new backend), not counted above: {:.2f} ms\n",
                       column([](const Sample& s) { return s.connect; }));
    return out;
}

} // namespace FirstCalls
