/*
 * Recovers a small exponent m from g^m. The constructor fills a hash table, keyed by each point's
 * byte encoding, with g^0 … g^{s−1} and keeps g^{−s}; solve then steps the target by g^{−s} until
 * it lands in the table.
 */
#include "DiscreteLog.h"

#include <cmath>

namespace jov::crypto {

namespace {
std::string key(const Point& p) {
    return std::string(p.bytes().begin(), p.bytes().end());
}
} // namespace

DiscreteLog::DiscreteLog(std::uint64_t max) : m_max(max) {
    // For max = 100, √101 ≈ 10.05 gives s = 11, so 11 table entries and giant steps i = 0..9 cover
    // exponents up to 109.
    m_step = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(max) + 1.0)));
    if (m_step == 0) {
        m_step = 1;
    }
    Point p;
    for (std::uint64_t j = 0; j < m_step; ++j) {
        m_baby.emplace(key(p), j);
        p = p + Point::generator();
    }
    m_giant = Point() - Point::mulBase(Scalar::fromUint(m_step));
}

bool DiscreteLog::solve(const Point& target, std::uint64_t& m) const {
    Point gamma = target;
    for (std::uint64_t i = 0; i * m_step <= m_max; ++i) {
        if (const auto it = m_baby.find(key(gamma)); it != m_baby.end()) {
            const std::uint64_t found = i * m_step + it->second;
            // The last giant step can reach past max (up to 109 in that example), so such hits are
            // refused.
            if (found > m_max) {
                return false;
            }
            m = found;
            return true;
        }
        gamma = gamma + m_giant;
    }
    return false;
}

} // namespace jov::crypto
