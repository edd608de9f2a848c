// The soak: jov-loadgen's devices vote while the server crashes (pg_ctl stop -m immediate, then start) and
// their backends are ended (pg_terminate_backend) at random moments. Every attempt is recorded as accepted,
// refused or without answer, and every one without answer is resolved against the server (the device comes
// back and is told it may vote, or that it has already voted). Afterwards the server must hold exactly what
// the devices were told: every accepted ballot cast once, with exactly its choices (tested against the
// ballot's receipt with the key the device held), no ballot for a refused or unvisited minister, a tally equal
// to the accepted choices; and no log line, the devices' or the server's, holds a password or a ballot's
// choices.
//
// The suite runs a short form; the long voting day (16,300 ballots, 20 crashes, 20 terminations) is the same
// test with other sizes, under the ctest label "soak" (bench/soak runs it).
#include "LoadGenerator.h"
#include "PgTestCluster.h"
#include "SecretsAudit.h"
#include "VeltoPGConnectionSettings.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

namespace {

int sizeFromEnvironment(const char* name, int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

TEST(Soak, everyBallotIsAccountedForThroughCrashesAndTerminations) {
    auto& cluster = PgTestCluster::shared();
    TestDatabase db;
    // The receipts must outlive the run, to be tested at its end (a long run takes longer than their life).
    db.superQuery("CREATE OR REPLACE FUNCTION vote.receipt_lifetime() RETURNS interval LANGUAGE sql IMMUTABLE "
                  "SET search_path = pg_catalog, pg_temp AS $$ SELECT interval '1 day' $$");
    LoadGenerator::Options options;
    options.official = {"127.0.0.1",         std::to_string(cluster.port()), db.name(),
                        cluster.adminUser(), cluster.adminPassword(),        "verify-full",
                        cluster.caCert()};
    options.devices = 8;
    options.visits = sizeFromEnvironment("JOV_SOAK_BALLOTS", 1000);
    options.candidates = 40;
    options.allowance = 5;
    options.progress = std::getenv("JOV_SOAK_PROGRESS") != nullptr;
    options.retrySeconds = 120; // far longer than a crash and restart take
    options.maxSeconds = 3600;
    options.seed = 20261215;
    options.soak.crashes = sizeFromEnvironment("JOV_SOAK_CRASHES", 2);
    options.soak.terminations = sizeFromEnvironment("JOV_SOAK_TERMINATIONS", 2);
    options.soak.crash = [&] {
        cluster.crashServer();
        return true;
    };
    options.soak.terminate = [&] { return db.terminateBackends() >= 0; };

    SecretsAudit audit;
    audit.addSecret(cluster.adminPassword());
    audit.addSecret(cluster.clientPassword());
    std::ostringstream out, err;
    LoadGenerator generator(options, out, err);
    EXPECT_EQ(generator.run(), 0) << out.str() << err.str();
    std::cout << out.str();

    // Every fault struck.
    ASSERT_NE(generator.soakFaults(), nullptr);
    using Kind = SoakFaults::Done::Kind;
    EXPECT_EQ(generator.soakFaults()->count(Kind::Crash, true), options.soak.crashes);
    EXPECT_EQ(generator.soakFaults()->count(Kind::Termination, true), options.soak.terminations);

    // What each minister's device was told, against the server's ballots, minister by minister.
    const std::string session = std::to_string(generator.sessionId());
    std::map<std::string, int> castOnServer; // file number -> cast ballots
    for (const auto& row : db.superQuery("SELECT i.ministerfilenumber AS n, count(b.id) FILTER (WHERE b.ballot_cast) "
                                         "AS cast FROM public.fmindividual AS i JOIN vote.ballot_record AS b ON "
                                         "b.minister_id = i.id WHERE b.session_id = " +
                                         session + " GROUP BY 1")) {
        castOnServer[row.at("n")] = std::stoi(row.at("cast"));
    }
    int accepted = 0, castUnseen = 0, refused = 0;
    for (const auto& minister : generator.ministers()) {
        using Fate = LoadGenerator::Fate;
        const int cast = castOnServer.count(minister.fileNumber) ? castOnServer.at(minister.fileNumber) : 0;
        const bool counted = minister.fate == Fate::Accepted || minister.fate == Fate::CastUnseen;
        EXPECT_EQ(cast, counted ? 1 : 0) << "minister " << minister.fileNumber;
        EXPECT_NE(minister.fate, Fate::Unresolved) << "minister " << minister.fileNumber;
        accepted += minister.fate == Fate::Accepted;
        castUnseen += minister.fate == Fate::CastUnseen;
        refused += minister.fate == Fate::Refused;
    }
    EXPECT_GE(accepted + castUnseen, options.visits);

    // Each counted ballot holds exactly its choices: the receipt made from the key, the choices and the seal the
    // device sent matches the cast ballot's. A minister's last submission is the one that can have been cast.
    std::map<int, const VisitResult*> lastSubmission;
    std::map<VisitOutcome, int> outcomes;
    for (const auto& attempt : generator.attempts()) {
        ++outcomes[attempt.result.outcome];
        if (attempt.result.submissionSent) {
            lastSubmission[attempt.minister] = &attempt.result;
        }
        std::vector<std::string> ids;
        for (std::int32_t id : attempt.result.choices) {
            ids.push_back(std::to_string(id));
        }
        audit.addChoices(fmt::format("{{{}}}", fmt::join(ids, ",")));
    }
    std::vector<std::string> values;
    for (std::size_t i = 0; i < generator.ministers().size(); ++i) {
        const auto& minister = generator.ministers()[i];
        if (minister.fate != LoadGenerator::Fate::Accepted && minister.fate != LoadGenerator::Fate::CastUnseen) {
            continue;
        }
        const auto it = lastSubmission.find(static_cast<int>(i));
        if (it == lastSubmission.end() || it->second->ballotKey.empty()) {
            ADD_FAILURE() << "no submission recorded for counted minister " << minister.fileNumber;
            continue;
        }
        std::vector<std::int32_t> sorted = it->second->choices;
        std::sort(sorted.begin(), sorted.end());
        std::vector<std::int32_t> recorded = minister.choices;
        std::sort(recorded.begin(), recorded.end());
        EXPECT_EQ(sorted, recorded) << "minister " << minister.fileNumber;
        values.push_back(fmt::format("({}::bigint, '{{{}}}'::integer[], {}::numeric)", it->second->ballotKey,
                                     fmt::join(sorted, ","),
                                     it->second->seal.empty() ? std::string("NULL") : it->second->seal));
    }
    ASSERT_FALSE(values.empty());
    const auto matched =
        db.superQuery("SELECT count(*) AS n FROM (VALUES " + fmt::format("{}", fmt::join(values, ",")) +
                      ") AS v(k, ids, s) JOIN vote.ballot_record AS b ON b.id = vote.spent_ballot_id(v.k) AND "
                      "b.ballot_cast AND b.replay_receipt = vote.replay_receipt(v.k, v.ids, v.s)");
    EXPECT_EQ(matched.at(0).at("n"), std::to_string(values.size())) << "ballots cast with other choices";

    // The devices' passwords, as the generator made them.
    for (int d = 0; d < options.devices; ++d) {
        audit.addSecret(generator.deviceSettings(d)->password().value_or(""));
    }
    audit.check();

    RecordProperty("ballots_counted", accepted + castUnseen);
    RecordProperty("accepted_at_once", accepted);
    RecordProperty("cast_unseen_then_resolved", castUnseen);
    RecordProperty("refused", refused);
    RecordProperty("attempts_accepted", outcomes[VisitOutcome::Accepted]);
    RecordProperty("attempts_refused", outcomes[VisitOutcome::Refused]);
    RecordProperty("attempts_unknown", outcomes[VisitOutcome::Unknown]);
    RecordProperty("log_lines_audited", static_cast<int>(audit.linesRead()));
    std::cout << fmt::format("soak figures: {} ballots counted ({} accepted at once, {} cast unseen then resolved), "
                             "{} refused; attempts: {} accepted, {} refused, {} without answer; {} log lines "
                             "audited\n",
                             accepted + castUnseen, accepted, castUnseen, refused, outcomes[VisitOutcome::Accepted],
                             outcomes[VisitOutcome::Refused], outcomes[VisitOutcome::Unknown], audit.linesRead());
}

} // namespace
