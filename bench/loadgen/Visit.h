#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// What one attempt at a vote came to, as the device saw it.
enum class VisitOutcome {
    Accepted, // the server answered "t" to the submission: the ballot is recorded
    Refused,  // the server answered, and said no (the reason is in `message`)
    Unknown,  // no answer (no connection, or it was lost): the ballot may or may not have been recorded
};

// The steps of a visit, each timed on its own.
enum class VisitStep { Connect, Lookup, CurrentSession, Eligibility, Candidates, Submit, Disconnect, Count };

inline constexpr std::size_t visitStepCount = static_cast<std::size_t>(VisitStep::Count);
const char* visitStepName(VisitStep step);

struct VisitResult {
    VisitOutcome outcome = VisitOutcome::Unknown;
    // The submission was sent (its answer may have been lost): only then can a ballot have been cast.
    bool submissionSent = false;
    // The candidates' ids sent with the submission.
    std::vector<std::int32_t> choices;
    // The key of the ballot the submission was for: whoever holds it can test the cast ballot's receipt.
    std::string ballotKey;
    // The seal sent with the choices (the receipt is keyed with it too).
    std::string seal;
    // The server's refusal, or what went wrong without an answer.
    std::string message;
    // Nanoseconds per step; -1 for a step the visit did not reach.
    std::array<std::int64_t, visitStepCount> stepNs{};
    std::int64_t visitNs = 0;

    VisitResult() { stepNs.fill(-1); }
};

// One device's way of running whole visits. Each device thread owns one and uses it alone.
class Visit {
public:
    virtual ~Visit() = default;
    // A whole visit for the minister with this file number: connect, look up, read the session, ask for a
    // ballot, read the candidates, choose 1 to the allowance of them at random, submit, disconnect.
    virtual VisitResult run(const std::string& fileNumber, std::mt19937_64& random) = 0;
};

// k distinct indices out of 0..n-1, k drawn from 1..min(allowance, n) (none when n or the allowance is 0).
std::vector<std::size_t> randomSelection(std::size_t n, std::int32_t allowance, std::mt19937_64& random);
