/*
 * Counts, for the backends of the matching roles in the current database, the lock waits the
 * server has right now, grouped by what they wait for, and adds each count to a running Summary.
 * sampleOnce runs the query once on the sampler's own connection. start runs it every interval on
 * a background thread, which drops the connection when the server has gone so that the next sample
 * reconnects. stop ends that thread and returns the totals. Summaries from several samplers or
 * phases combine with merge and print as one line with line().
 */
#include "LockSampler.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// One row per kind of wait: the waits for a row (on the row itself, or on the transaction that holds it while
// the waiter holds the row's place in the queue) named after the row's table; other waits by lock type, and
// by relation where the lock has one (extending a table, say).
constexpr const char* kSample = R"(
SELECT CASE WHEN w.locktype IN ('transactionid', 'tuple') AND coalesce(w.relation, q.relation) IS NOT NULL
            THEN 'row of ' || coalesce(w.relation, q.relation)::pg_catalog.regclass::text
            WHEN w.relation IS NOT NULL THEN w.locktype || ' of ' || w.relation::pg_catalog.regclass::text
            ELSE w.locktype END AS target,
       count(*) AS n
FROM pg_catalog.pg_locks AS w
JOIN pg_catalog.pg_stat_activity AS a ON a.pid = w.pid
LEFT JOIN LATERAL (SELECT t.relation FROM pg_catalog.pg_locks AS t
                   WHERE t.pid = w.pid AND t.locktype = 'tuple' AND t.granted LIMIT 1) AS q
       ON w.locktype IN ('transactionid', 'tuple')
WHERE NOT w.granted AND a.usename LIKE $1 AND a.datname = pg_catalog.current_database()
GROUP BY 1)";

} // namespace

// Counts and per-target sums add up and maxWaiting keeps the larger, so meanWaiting and line() of
// the result cover the samples of both summaries together.
void LockSampler::Summary::merge(const Summary& other) {
    samples += other.samples;
    samplesWithWaits += other.samplesWithWaits;
    maxWaiting = std::max(maxWaiting, other.maxWaiting);
    waiting += other.waiting;
    for (const auto& [target, n] : other.byTarget) {
        byTarget[target] += n;
    }
}

std::string LockSampler::Summary::line() const {
    // Without samples every figure below would divide by zero.
    if (samples == 0) {
        return "no samples";
    }
    std::vector<std::pair<long long, std::string>> targets;
    for (const auto& [target, n] : byTarget) {
        targets.emplace_back(n, target);
    }
    // Sorting through reverse iterators puts the largest count first; equal counts fall in
    // descending order of target name.
    std::sort(targets.rbegin(), targets.rend());
    // Example: 190 of 512 samples with waits prints "waits in 37% of 512 samples".
    std::string out = fmt::format("waits in {:.0f}% of {} samples, {:.2f} devices waiting on average (max {})",
                                  100.0 * samplesWithWaits / samples, samples, meanWaiting(), maxWaiting);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // Each target's figure is its summed count over all samples, so 973 waits on one target in
        // 512 samples prints 1.90; the first target follows a colon, the rest commas.
        out += fmt::format("{} {} {:.2f}", i == 0 ? ":" : ",", targets[i].second,
                           static_cast<double>(targets[i].first) / samples);
    }
    return out;
}

LockSampler::LockSampler(OfficialConnection::Target target, std::string roles, std::chrono::milliseconds interval)
    : m_target(std::move(target)), m_roles(std::move(roles)), m_interval(interval) {}

LockSampler::~LockSampler() {
    // Joining the thread here keeps the sampling lambda, which captures `this`, from running on a
    // destroyed object.
    stop();
}

bool LockSampler::connect(std::string& error) {
    // An existing connection is reused; a new one is opened only when there is none yet or the
    // sampling thread has dropped it.
    if (!m_connection) {
        m_connection = OfficialConnection::open(m_target, error);
    }
    return m_connection != nullptr;
}

bool LockSampler::sampleOnce(std::string& error) {
    if (!connect(error)) {
        return false;
    }
    // The role pattern is bound as $1, the LIKE pattern on the backends' login role.
    const auto rows = m_connection->query(kSample, {m_roles});
    if (!rows) {
        error = m_connection->lastError();
        return false;
    }
    int waiting = 0;
    for (const auto& row : *rows) {
        // A null count reads as 0; std::stoi throws on text that is not a number.
        const int n = std::stoi(row.at("n").value_or("0"));
        waiting += n;
        m_summary.byTarget[row.at("target").value_or("?")] += n;
    }
    // A sample is counted only once its query has answered, so failed samples do not dilute the
    // averages.
    ++m_summary.samples;
    m_summary.samplesWithWaits += waiting > 0;
    m_summary.waiting += waiting;
    m_summary.maxWaiting = std::max(m_summary.maxWaiting, waiting);
    return true;
}

// Connecting on the caller's thread lets a failure to connect come back through `error` before any
// thread starts.
bool LockSampler::start(std::string& error) {
    if (!connect(error)) {
        return false;
    }
    m_running = true;
    m_thread = std::thread([this] {
        // The schedule is absolute: each wake-up is one interval after the previous planned one,
        // so query time does not stretch the cadence, and after an overrun sleep_until returns at
        // once until the schedule is caught up.
        auto next = std::chrono::steady_clock::now();
        std::string ignored;
        // A sample that fails (the server went away in a soak) is left out; the next may succeed.
        while (m_running) {
            // Only a connection that reports it is no longer connected is dropped; a failed query
            // on a live connection keeps it.
            if (!sampleOnce(ignored) && m_connection && !m_connection->isConnected()) {
                m_connection.reset();
            }
            next += m_interval;
            std::this_thread::sleep_until(next);
        }
    });
    return true;
}

LockSampler::Summary LockSampler::stop() {
    // The thread sees the flag only after its current sleep, so stop may wait up to one interval.
    m_running = false;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // m_summary is not cleared, so a later stop returns the same totals again.
    return m_summary;
}
