#pragma once

#include <array>
#include <string>
#include <vector>

// The four statements a device sends on every visit before the minister chooses: the lookup by file number,
// the current session, the eligibility check and the candidate list, each timed on a fresh backend (the
// first call of each there: cold) and then again on the same backend (warm).
namespace FirstCalls {

constexpr int statementCount = 4;
extern const std::array<const char*, statementCount> statementNames;

// Times in milliseconds: as the device waits for the answer (wall), and the processor time the server's backend
// spent on the statement (read from the kernel's account of the backend process, so only for a server on this
// machine; negative where it cannot be read). Other work on a shared machine stretches the first, hardly the
// second.
struct Times {
    std::array<double, statementCount> wall{};
    std::array<double, statementCount> backend{};
};

// One repetition: a new connection, the four statements cold, the opened ballot deleted the client's way, the
// four again warm and the ballot deleted again.
struct Sample {
    double connect = 0;
    Times cold;
    Times warm;
};

// Runs one repetition for the minister with `fileNumber` over `conninfo` (a device's own role, which may delete
// the ballots it opened). False with `error` set when a statement fails or the minister may not vote: every
// repetition must take the same path for the figures to compare.
bool measure(const std::string& conninfo, const std::string& fileNumber, Sample& sample, std::string& error);


// The tables of medians: each statement and the four together, cold, warm and cold/warm, as waited for and as
// the backend's processor time; then the connection's time.
std::string report(const std::vector<Sample>& samples);

} // namespace FirstCalls
