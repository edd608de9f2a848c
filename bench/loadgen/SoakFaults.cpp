/*
 * Draws each planned crash and termination a moment, a count of finished visits, from the seed,
 * then strikes them in order on a thread that polls the shared visit counter. stop marks the phase
 * over and wakes that thread, so every strike still due runs at once, and then joins it. Each
 * strike's result and time are recorded under the mutex.
 */
#include "SoakFaults.h"

#include <algorithm>
#include <random>

void SoakFaults::start(const std::atomic<int>& finished, int total) {
    // Any earlier phase's thread is finished and joined before a new one starts.
    stop();
    // Each fault's moment: a number of finished visits, drawn over the whole phase.
    std::mt19937_64 random(m_plan.seed);
    // Moments lie in 1..total-1, so they come before the last visit finishes: for total 100,
    // 1..99; for total 0 or 1, every moment is 1.
    std::uniform_int_distribution<int> moment(1, std::max(1, total - 1));
    std::vector<std::pair<int, Done::Kind>> due;
    for (int i = 0; i < m_plan.crashes; ++i) {
        due.emplace_back(moment(random), Done::Kind::Crash);
    }
    for (int i = 0; i < m_plan.terminations; ++i) {
        due.emplace_back(moment(random), Done::Kind::Termination);
    }
    // Strikes go in order of moment; at the same moment a crash comes before a termination, by the
    // enum's order.
    std::sort(due.begin(), due.end());
    m_phaseOver = false;
    m_done.clear();
    const auto begin = std::chrono::steady_clock::now();
    m_thread = std::thread([this, &finished, due, begin] {
        for (const auto& [at, kind] : due) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // Progress is polled: a visit takes milliseconds, a fault's moment needs no finer aim.
                while (!m_phaseOver && finished.load() < at) {
                    m_wake.wait_for(lock, std::chrono::milliseconds(5));
                }
            }
            Done done{kind, finished.load(), 0, false};
            const auto& strike = kind == Done::Kind::Crash ? m_plan.crash : m_plan.terminate;
            // A plan without a function for this kind counts as a failed strike.
            done.ok = strike && strike();
            done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.push_back(done);
        }
    });
}

void SoakFaults::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_phaseOver = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

int SoakFaults::count(Done::Kind kind, bool ok) const {
    return static_cast<int>(
        std::count_if(m_done.begin(), m_done.end(), [&](const Done& d) { return d.kind == kind && d.ok == ok; }));
}
