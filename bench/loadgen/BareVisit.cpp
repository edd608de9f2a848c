/*
 * Runs one minister's visit with raw libpq calls only: connect, look the file number up, read the
 * current session, check eligibility, load the candidates, pick as many as the allowance at
 * random, and submit them. A StepClock mark after each step times it. Every exit goes through
 * leave, which closes the connection before the Disconnect mark so that closing is timed too, then
 * finishes the clock. The statement texts come from Minister, JOVVotingSession and CandidateList,
 * and exec turns any answer without rows into an outcome and message on the VisitResult.
 */
#include "BareVisit.h"

#include "BareLibpq.h"

#include "CandidateList.h"
#include "JOVVotingSession.h"
#include "Minister.h"
#include "StepClock.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Result = BareResult;

// The statement's rows, or null with the outcome and message set (no answer when the connection is gone).
Result exec(PGconn* connection, const std::string& sql, VisitResult& visit) {
    // Only PGRES_TUPLES_OK counts as an answer. A connection still OK means the server answered
    // with an error, so the outcome is Refused. A lost connection gives Unknown, since whether the
    // statement took effect cannot be told.
    Result result(PQexec(connection, sql.c_str()));
    if (PQresultStatus(result.get()) == PGRES_TUPLES_OK) {
        return result;
    }
    visit.outcome = PQstatus(connection) == CONNECTION_OK ? VisitOutcome::Refused : VisitOutcome::Unknown;
    visit.message = PQerrorMessage(connection);
    return nullptr;
}

} // namespace

VisitResult BareVisit::run(const std::string& fileNumber, std::mt19937_64& random) {
    VisitResult visit;
    StepClock clock(visit);
    BareConnection connection(PQconnectdb(m_conninfo.c_str()));
    PGconn* c = connection.get();
    const auto leave = [&] {
        connection.reset();
        clock.mark(VisitStep::Disconnect);
        clock.finish();
        return visit;
    };
    clock.mark(VisitStep::Connect);
    // A failed connection sets only the message; the outcome stays whatever VisitResult starts
    // with.
    if (PQstatus(c) != CONNECTION_OK) {
        visit.message = PQerrorMessage(c);
        return leave();
    }

    Result lookup = exec(c, Minister::lookupStatement(fileNumber), visit);
    clock.mark(VisitStep::Lookup);
    // A null lookup leaves the id empty with the outcome already set by exec; an answer with no
    // row or no id column becomes a refusal just below.
    const std::string ministerId = lookup ? bareLastValue(lookup.get(), "id") : "";
    if (ministerId.empty()) {
        if (lookup) {
            visit.outcome = VisitOutcome::Refused;
            visit.message = "The file number was not accepted.";
        }
        return leave();
    }
    Result current = exec(c, JOVVotingSession::currentSessionStatement, visit);
    clock.mark(VisitStep::CurrentSession);
    if (!current) {
        return leave();
    }
    // atoi gives 0 when the column or row is missing, so the selection below then picks nothing.
    const int allowance = std::atoi(bareLastValue(current.get(), "pitotalallowed").c_str());
    // PostgreSQL returns a boolean in text form as "t" or "f".
    if (bareLastValue(current.get(), "votingopen") != "t") {
        visit.outcome = VisitOutcome::Refused;
        visit.message = "Voting is currently closed.";
        return leave();
    }
    Result eligibility = exec(c, Minister::eligibilityStatement(ministerId), visit);
    clock.mark(VisitStep::Eligibility);
    if (!eligibility) {
        return leave();
    }
    const std::string ballot = bareLastValue(eligibility.get(), "ballotid");
    if (bareLastValue(eligibility.get(), "ministercanvote") != "t") {
        visit.outcome = VisitOutcome::Refused;
        visit.message = bareLastValue(eligibility.get(), "errormessage");
        return leave();
    }
    Result candidates = exec(c, CandidateList::candidatesQuery, visit);
    clock.mark(VisitStep::Candidates);
    if (!candidates) {
        return leave();
    }

    const int idField = PQfnumber(candidates.get(), "id");
    std::vector<std::int32_t> chosen;
    for (std::size_t row : randomSelection(static_cast<std::size_t>(PQntuples(candidates.get())), allowance, random)) {
        const char* id = PQgetvalue(candidates.get(), static_cast<int>(row), idField);
        std::int32_t value = 0;
        // A value that does not parse leaves the id at 0.
        std::from_chars(id, id + std::char_traits<char>::length(id), value);
        visit.choices.push_back(value);
        chosen.push_back(value);
    }
    visit.submissionSent = true;
    // As the client sends it: one length whatever was chosen, sent again while every shard is taken.
    visit.seal = Minister::newSeal();
    const std::string statement = Minister::submissionStatement(ballot, chosen, allowance, visit.seal);
    Result submitted;
    for (int send = 0; send < Minister::kSendsWhileBusy; ++send) {
        submitted = exec(c, statement, visit);
        // An answer whose submitvote is empty is sent again, up to kSendsWhileBusy times. If the
        // last send still answers empty, the check below counts it as Refused, with whatever
        // errormessage came back.
        if (!submitted || !bareLastValue(submitted.get(), "submitvote").empty()) {
            break;
        }
    }
    clock.mark(VisitStep::Submit);
    if (submitted) {
        const bool accepted = bareLastValue(submitted.get(), "submitvote") == "t";
        visit.outcome = accepted ? VisitOutcome::Accepted : VisitOutcome::Refused;
        visit.message = bareLastValue(submitted.get(), "errormessage");
    }
    return leave();
}
