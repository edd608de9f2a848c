#pragma once

#include "LatencySeries.h"
#include "LockSampler.h"
#include "OfficialConnection.h"
#include "SoakFaults.h"
#include "Visit.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <vector>

class VeltoPGConnectionSettings;

// Many simulated voting devices against one voting server on this machine. It prepares an election of its own
// through the officials' functions (ministers, candidates, a session, one login role per device), runs whole
// visits on device threads, records every attempt's outcome, and at the end checks the server: one cast ballot
// per acknowledged visit, and a tally equal to the choices the devices made.
class LoadGenerator {
public:
    struct Options {
        // The official's login: prepares the election, adds and revokes the devices, closes and checks the round.
        OfficialConnection::Target official;
        // Where the devices connect (a pooler, say); empty: where the official connects.
        std::string deviceAddress;
        std::string devicePort;
        int devices = 8;
        int ministers = 0; // 0: as many as the visits need
        int candidates = 40;
        int allowance = 3;
        int visits = 200; // per phase kind (ours; and the floor's, with `floor`)
        bool floor = false;
        int rounds = 2;           // with `floor`: phases alternate ours/bare this many times each
        int baselineDevices = 0;  // >0: first a phase of our visits on this many devices, the base of the ratios
        int baselineVisits = 100; // its visits
        bool warmUp = true;       // first one unmeasured visit of each kind per device (pools, caches)
        double maxSeconds = 600;  // no new visit starts after this
        double retrySeconds = 60; // how long a device keeps trying for a minister whose outcome is unknown
        int retryPauseMs = 200;   // between two attempts for the same minister
        // A device's idle time before each visit of the load (not the baseline's), drawn at random around this
        // mean: the time until the next minister steps up. 0: visits back to back, a device always busy.
        double pauseMs = 0;
        std::uint64_t seed = 0; // 0: a random seed
        bool progress = true;   // a progress line on `err`
        int lockSampleMs = 25;  // >0: sample the devices' lock waits this often while a phase runs
        // The soak: server crashes and backend terminations at random moments of the measured visits.
        SoakFaults::Plan soak;
    };

    // The kinds of visit a device can run. Further kinds may be added by whoever extends the generator.
    enum class Kind { Ours, Bare };
    using VisitFactory = std::function<std::unique_ptr<Visit>(const std::shared_ptr<VeltoPGConnectionSettings>&)>;

    // One attempt at a minister's vote, as recorded.
    struct Attempt {
        int minister = 0; // index into the election's ministers
        Kind kind = Kind::Ours;
        VisitResult result;
    };

    // What became of a minister's vote, from the device's side, after all attempts.
    enum class Fate { NotVisited, Accepted, CastUnseen, Refused, Unresolved };
    struct MinisterState {
        std::string fileNumber;
        Fate fate = Fate::NotVisited;
        // The choices of the ballot the server holds (Accepted, CastUnseen) or may hold (Unresolved).
        std::vector<std::int32_t> choices;
        std::string message;
    };

    struct PhaseReport {
        Kind kind = Kind::Ours;
        int devices = 0;
        int visits = 0; // ministers finished in this phase
        double seconds = 0;
        std::array<LatencySeries, visitStepCount> steps;
        LatencySeries visit; // accepted visits only
        std::map<VisitOutcome, int> attempts;
        LockSampler::Summary locks; // the devices' lock waits while the phase ran
        double visitsPerSecond() const { return seconds > 0 ? visits / seconds : 0; }
        void merge(const PhaseReport& other);
    };

    LoadGenerator(Options options, std::ostream& out, std::ostream& err);
    ~LoadGenerator();
    LoadGenerator(const LoadGenerator&) = delete;
    LoadGenerator& operator=(const LoadGenerator&) = delete;

    // Prepares the election and the devices' logins. False with `error` set when anything is refused, or when a
    // server is not on this machine's loopback.
    bool prepare(std::string& error);
    // Runs `visits` ministers' visits of one kind on `devices` threads; each thread makes its visit object with
    // the factory (given: the kind's own). Usable several times after prepare(); ministers are never reused.
    // `pauseMs`: the devices' idle time before each visit (see Options::pauseMs); below 0: the options' own.
    PhaseReport runPhase(Kind kind, int visits, int devices, VisitFactory factory = {}, double pauseMs = -1);
    // Makes the next runPhase() a soak phase: the faults of `plan` strike at random moments of it. What struck
    // is in soakFaults() afterwards.
    void armFaults(const SoakFaults::Plan& plan);
    const SoakFaults* soakFaults() const { return m_faults.get(); }
    // Closes voting and compares the server's books with what the devices saw. True when they agree; the
    // findings go to `out`. Revokes the devices' logins either way.
    bool check();
    // prepare(), the phases the options ask for, the report, check(): the program's exit status (0 all good,
    // 1 the server disagrees or a visit stayed unresolved or was refused, 2 could not prepare).
    int run();

    // Prints a phase's figures, and the ratios of ours to the floor when both are given.
    void report(const PhaseReport& phase) const;
    void reportRatios(const PhaseReport& ours, const PhaseReport& bare) const;

    const Options& options() const { return m_options; }
    // The records, for checks of one's own (read after the phases, not during).
    const std::vector<Attempt>& attempts() const { return m_attempts; }
    const std::vector<MinisterState>& ministers() const { return m_ministers; }
    int sessionId() const { return m_sessionId; }
    // The connection settings of device `index` (its own login role).
    std::shared_ptr<VeltoPGConnectionSettings> deviceSettings(int index) const;
    // The official's connection (open after prepare()).
    OfficialConnection* official() const { return m_official.get(); }
    static VisitFactory factoryFor(Kind kind);
    static const char* kindName(Kind kind);

private:
    struct Device {
        std::string role;
        std::string password;
    };
    bool importRegister(std::string& error);
    bool addDevices(int count, std::string& error);
    void revokeDevices();
    // Runs one minister to a known fate (or gives up after retrySeconds); records each attempt.
    void voteFor(int minister, Kind kind, Visit& visit, std::mt19937_64& random, PhaseReport& report);

    Options m_options;
    std::ostream& m_out;
    std::ostream& m_err;
    std::unique_ptr<OfficialConnection> m_official;
    int m_sessionId = 0;
    std::string m_runTag;
    std::vector<std::int32_t> m_candidateIds;
    std::vector<MinisterState> m_ministers;
    std::vector<Device> m_devices;
    int m_nextMinister = 0;
    std::mutex m_mutex; // guards m_attempts and m_ministers while a phase runs
    std::vector<Attempt> m_attempts;
    std::uint64_t m_seed = 0;
    std::chrono::steady_clock::time_point m_started;
    std::unique_ptr<SoakFaults> m_faults;
    bool m_faultsArmed = false;
};
