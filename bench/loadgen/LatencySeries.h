#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The durations of one kind of step (a statement, a whole visit), in nanoseconds, and their percentiles.
// Filled by one thread; series of several threads are merged before they are read.
class LatencySeries {
public:
    void add(std::int64_t nanoseconds) { m_samples.push_back(nanoseconds); }
    void merge(const LatencySeries& other);
    std::size_t count() const { return m_samples.size(); }
    // The nearest-rank percentile (p in 0..100) in milliseconds; 0 for an empty series.
    double percentileMs(double p) const;
    double meanMs() const;
    // "p50 1.23 p95 4.56 p99 7.89 ms (n)": one line of the report.
    std::string summary() const;

private:
    // Sorted lazily by the first read after a change.
    mutable std::vector<std::int64_t> m_samples;
    mutable bool m_sorted = false;
};
