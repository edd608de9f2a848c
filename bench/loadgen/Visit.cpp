/*
 * Names the timed visit steps for reports and draws the random set of candidates a visit chooses.
 */
#include "Visit.h"

#include <algorithm>
#include <numeric>

const char* visitStepName(VisitStep step) {
    switch (step) {
    case VisitStep::Connect:
        return "connect";
    case VisitStep::Lookup:
        return "lookup";
    case VisitStep::CurrentSession:
        return "current session";
    case VisitStep::Eligibility:
        return "eligibility";
    case VisitStep::Candidates:
        return "candidates";
    case VisitStep::Submit:
        return "submit";
    case VisitStep::Disconnect:
        return "disconnect";
    case VisitStep::Count:
        break;
    }
    return "?";
}

std::vector<std::size_t> randomSelection(std::size_t n, std::int32_t allowance, std::mt19937_64& random) {
    // A negative allowance counts as 0; for n 5 and allowance 3, most is 3.
    const std::size_t most = std::min(n, static_cast<std::size_t>(std::max(allowance, 0)));
    if (most == 0) {
        // Returning here also keeps n-1 below from wrapping when n is 0.
        return {};
    }
    // k is uniform over 1..most, so a ballot never chooses none; with most 3 it chooses 1, 2 or 3
    // candidates.
    const std::size_t k = std::uniform_int_distribution<std::size_t>(1, most)(random);
    // A partial Fisher-Yates shuffle: the first k places hold k distinct indices.
    std::vector<std::size_t> indices(n);
    std::iota(indices.begin(), indices.end(), 0);
    for (std::size_t i = 0; i < k; ++i) {
        // Each place i takes a random index from i..n-1 among those not yet chosen, so the first k
        // stay distinct.
        std::swap(indices[i], indices[std::uniform_int_distribution<std::size_t>(i, n - 1)(random)]);
    }
    indices.resize(k);
    return indices;
}
