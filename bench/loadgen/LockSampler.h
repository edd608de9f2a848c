#pragma once

#include "OfficialConnection.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

// Looks, while devices run, at which of their backends wait for a lock and for what: a sample of the server's
// lock table (pg_locks, which every role may read) every `interval`, from a connection of its own. A wait for a
// row (a row lock queues on the holder's transaction and, behind it, on the row) is named after the row's
// table, so that "the devices queue on the session row" shows as such.
class LockSampler {
public:
    struct Summary {
        int samples = 0;
        int samplesWithWaits = 0;
        int maxWaiting = 0;
        long long waiting = 0;                     // device backends found waiting, summed over the samples
        std::map<std::string, long long> byTarget; // the same, by what they waited for
        double meanWaiting() const { return samples > 0 ? static_cast<double>(waiting) / samples : 0.0; }
        void merge(const Summary& other);
        // "waits in 37% of 512 samples, 2.10 devices waiting on average (max 7): row of vote.voting_session 1.90, …"
        std::string line() const;
    };

    // Samples the backends whose login role matches the LIKE pattern `roles`, in the target's database.
    LockSampler(OfficialConnection::Target target, std::string roles, std::chrono::milliseconds interval);
    ~LockSampler();
    LockSampler(const LockSampler&) = delete;
    LockSampler& operator=(const LockSampler&) = delete;

    // Connects and starts sampling on a thread of its own; false (with `error`) when it cannot connect.
    bool start(std::string& error);
    // Takes one sample now, on the caller's thread (instead of start(): not while the thread samples).
    bool sampleOnce(std::string& error);
    // Stops the thread (if any) and returns what was seen.
    Summary stop();

private:
    bool connect(std::string& error);
    OfficialConnection::Target m_target;
    std::string m_roles;
    std::chrono::milliseconds m_interval;
    std::unique_ptr<OfficialConnection> m_connection;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    Summary m_summary;
};
