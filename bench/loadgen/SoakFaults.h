#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The faults of a soak: server crashes and backend terminations at random moments of a phase. The moments are
// drawn as points of the phase's progress (after so many finished visits), so they fall all over the run
// whatever the machine's speed, and every one of them happens before the phase ends. Each fault runs on the
// soak's own thread while the devices go on.
class SoakFaults {
public:
    struct Plan {
        int crashes = 0;
        int terminations = 0;
        // Crashes the server and starts it again (pg_ctl stop -m immediate, then start); false when it failed.
        std::function<bool()> crash;
        // Ends the devices' backends (pg_terminate_backend); false when it failed.
        std::function<bool()> terminate;
        std::uint64_t seed = 1;
    };
    struct Done {
        enum class Kind { Crash, Termination } kind;
        int afterVisits = 0; // finished visits when it struck
        double seconds = 0;  // into the phase
        bool ok = false;
    };

    explicit SoakFaults(Plan plan) : m_plan(std::move(plan)) {}
    ~SoakFaults() { stop(); }
    SoakFaults(const SoakFaults&) = delete;
    SoakFaults& operator=(const SoakFaults&) = delete;

    // Starts striking as `finished` goes from 0 to `total`; stop() waits for the strikes still due to be done
    // (each as soon as its moment has come or the phase is over).
    void start(const std::atomic<int>& finished, int total);
    void stop();

    const std::vector<Done>& done() const { return m_done; }
    int count(Done::Kind kind, bool ok) const;

private:
    Plan m_plan;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_phaseOver = false;
    std::vector<Done> m_done;
};
