/*
 * Keeps each series as raw nanosecond samples. merge appends another series' samples and marks the
 * series unsorted. The first percentile read sorts the mutable vector in place, so later const
 * reads can reuse the order. Results are divided by 1e6 to give milliseconds.
 */
#include "LatencySeries.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

void LatencySeries::merge(const LatencySeries& other) {
    m_samples.insert(m_samples.end(), other.m_samples.begin(), other.m_samples.end());
    m_sorted = false;
}

double LatencySeries::percentileMs(double p) const {
    if (m_samples.empty()) {
        return 0.0;
    }
    if (!m_sorted) {
        std::sort(m_samples.begin(), m_samples.end());
        m_sorted = true;
    }
    // Nearest rank: the smallest sample that at least p percent of the samples do not exceed.
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(m_samples.size())));
    // With 10 samples, p95 gives rank ceil(9.5) = 10 and index 9, the largest. p50 gives index 4.
    // p 0 gives rank 0, which is clamped to 1, the smallest.
    const std::size_t index = std::clamp<std::size_t>(rank, 1, m_samples.size()) - 1;
    return static_cast<double>(m_samples[index]) / 1e6;
}

double LatencySeries::meanMs() const {
    if (m_samples.empty()) {
        return 0.0;
    }
    const double total = std::accumulate(m_samples.begin(), m_samples.end(), 0.0,
                                         [](double sum, std::int64_t ns) { return sum + static_cast<double>(ns); });
    return total / static_cast<double>(m_samples.size()) / 1e6;
}

std::string LatencySeries::summary() const {
    return fmt::format("p50 {:8.3f}  p95 {:8.3f}  p99 {:8.3f}  mean {:8.3f} ms  (n={})", percentileMs(50),
                       percentileMs(95), percentileMs(99), meanMs(), count());
}
