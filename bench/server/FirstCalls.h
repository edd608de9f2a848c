#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

// The four statements a device sends on every visit before the minister chooses: the lookup by file number,
// the current session, the eligibility check and the candidate list, each timed on a fresh backend (the
// first call of each there: cold) and then again on the same backend (warm).
namespace FirstCalls {

constexpr int statementCount = 4;
extern const std::array<const char*, statementCount> statementNames;

// One repetition: a new connection, the four statements cold, the opened ballot deleted the client's way, the
// four again warm and the ballot deleted again. Times in milliseconds.
struct Sample {
    double connect = 0;
    std::array<double, statementCount> cold{};
    std::array<double, statementCount> warm{};
};

// Runs one repetition for the minister with `fileNumber` over `conninfo` (a device's own role, which may delete
// the ballots it opened). False with `error` set when a statement fails or the minister may not vote: every
// repetition must take the same path for the figures to compare.
bool measure(const std::string& conninfo, const std::string& fileNumber, Sample& sample, std::string& error);

// The median of `values` (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);

// The table of medians: connection, then each statement and the four together, cold, warm and cold/warm.
std::string report(const std::vector<Sample>& samples);

} // namespace FirstCalls
