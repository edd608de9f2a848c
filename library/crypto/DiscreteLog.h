#pragma once

#include "Point.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace jov::crypto {

// Finds m in 0..max from g^m by baby-step giant-step: a table of g^0 … g^{s−1} (s = ⌈√(max+1)⌉), then giant
// steps of g^{−s} from the target, at most s of them. A total is at most the number of ballots, so the search is
// small; the table serves every candidate of a tally.
class DiscreteLog {
public:
    explicit DiscreteLog(std::uint64_t max);
    // False when g^m is not a power of g within 0..max.
    bool solve(const Point& target, std::uint64_t& m) const;

private:
    std::uint64_t m_max;
    std::uint64_t m_step;
    Point m_giant; // g^{−step}
    std::unordered_map<std::string, std::uint64_t> m_baby;
};

} // namespace jov::crypto
