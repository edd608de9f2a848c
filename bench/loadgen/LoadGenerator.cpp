/*
 * Sets up an election on a server reachable only through a loopback address, signing in as the
 * official. It imports new ministers and candidates, creates a session, assigns candidates and
 * voters, creates device roles and opens voting. Phases of visits then run, each device on its own
 * thread. Ministers are handed out by one shared counter, so each is visited by a single device,
 * and a visit is retried while its answer stays unknown. Every final fate is recorded under
 * m_mutex. check then closes the vote and compares the server's books, audit and tally with what
 * the devices were told, and revokes the devices. prepare must run first, and m_nextMinister
 * advances after each phase so that phases use disjoint ministers.
 */
#include "LoadGenerator.h"

#include "../BenchCandidates.h"
#include "BareVisit.h"
#include "DeviceVisit.h"
#include "LoopbackAddress.h"
#include "VeltoPGConnectionSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// Compared byte for byte with a refusal's message in voteFor, so it must match the server's
// wording exactly.
constexpr const char* kAlreadyVoted = "You have already voted in this round.";

// A PostgreSQL array literal of texts, each element double-quoted.
std::string textArray(const std::vector<std::string>& values) {
    // The values a and b"c become {"a","b\"c"}. The size check puts a comma before every element
    // but the first, since only "{" is in the string at the first element.
    std::string out = "{";
    for (const std::string& value : values) {
        out += out.size() > 1 ? ",\"" : "\"";
        for (char c : value) {
            if (c == '"' || c == '\\') {
                out += '\\';
            }
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

// Makes {1,2,3} from 1, 2, 3, and {} from an empty vector.
template <class Int> std::string integerArray(const std::vector<Int>& values) {
    return fmt::format("{{{}}}", fmt::join(values, ","));
}

std::string randomTag(std::mt19937_64& random) {
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyz23456789";
    // The alphabet holds 33 characters, and sizeof also counts the terminating NUL, so indices run
    // from 0 to 32. Drawn from the run's seed, the tag repeats when the seed does.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += alphabet[pick(random)];
    }
    return tag;
}

} // namespace

void LoadGenerator::PhaseReport::merge(const PhaseReport& other) {
    // Used both for the per-device reports of one phase and for the rounds of one kind. Devices
    // takes the larger value rather than the sum, and visits and seconds add up, so
    // visitsPerSecond covers all merged rounds.
    kind = other.kind;
    devices = std::max(devices, other.devices);
    visits += other.visits;
    seconds += other.seconds;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i].merge(other.steps[i]);
    }
    visit.merge(other.visit);
    for (const auto& [outcome, n] : other.attempts) {
        attempts[outcome] += n;
    }
    locks.merge(other.locks);
}

LoadGenerator::LoadGenerator(Options options, std::ostream& out, std::ostream& err)
    : m_options(std::move(options)), m_out(out), m_err(err) {
    // A seed of 0 means a random one. run prints the seed, so a run can be repeated with it.
    m_seed = m_options.seed != 0 ? m_options.seed : std::random_device{}();
}

LoadGenerator::~LoadGenerator() = default;

const char* LoadGenerator::kindName(Kind kind) {
    return kind == Kind::Ours ? "our visit (voting domain)" : "bare libpq visit (floor)";
}

LoadGenerator::VisitFactory LoadGenerator::factoryFor(Kind kind) {
    if (kind == Kind::Bare) {
        return [](const std::shared_ptr<VeltoPGConnectionSettings>& settings) -> std::unique_ptr<Visit> {
            return std::make_unique<BareVisit>(settings->pgConnectionString());
        };
    }
    return [](const std::shared_ptr<VeltoPGConnectionSettings>& settings) -> std::unique_ptr<Visit> {
        return std::make_unique<DeviceVisit>(settings);
    };
}

// Builds one device's connection settings, reusing device roles cyclically: with 3 devices, index
// 4 uses device 1. The device address and port override the official's when given.
std::shared_ptr<VeltoPGConnectionSettings> LoadGenerator::deviceSettings(int index) const {
    auto settings = std::make_shared<VeltoPGConnectionSettings>();
    const auto& official = m_options.official;
    settings->setHostname(m_options.deviceAddress.empty() ? official.address : m_options.deviceAddress);
    settings->setPort(m_options.devicePort.empty() ? official.port : m_options.devicePort);
    settings->setDatabase(official.database);
    settings->setSslmode(official.sslmode);
    if (!official.sslrootcert.empty()) {
        settings->setSslrootcert(official.sslrootcert);
    }
    const Device& device = m_devices.at(static_cast<std::size_t>(index) % m_devices.size());
    if (settings->hostname()->find(',') != std::string::npos) {
        // A primary and its standby: the devices must land on whichever takes writes, as the client does.
        settings->setTargetSessionAttrs(std::string("read-write"));
    }
    settings->setUser(device.role);
    settings->setPassword(device.password);
    return settings;
}

bool LoadGenerator::prepare(std::string& error) {
    // Both the official and device addresses are checked before anything connects.
    for (const std::string& address : {m_options.official.address, m_options.deviceAddress}) {
        if (!address.empty() && !isLoopbackAddress(address)) {
            error = "The load generator talks only to servers on this machine (127.0.0.0/8, ::1, localhost or a "
                    "socket directory), not to " +
                    address + ".";
            return false;
        }
    }
    if (m_options.devices < 1 || m_options.visits < 1 || m_options.candidates < 1 || m_options.allowance < 1 ||
        m_options.rounds < 1) {
        error = "Devices, visits, candidates, allowance and rounds must each be at least 1.";
        return false;
    }
    m_official = OfficialConnection::open(m_options.official, error);
    if (!m_official) {
        return false;
    }
    // Any open session stops the run, so the load generator's session is the only one receiving
    // votes.
    const auto sessions = m_official->query("SELECT session_id FROM vote_admin.list_sessions() WHERE voting_open");
    if (!sessions) {
        error = m_official->lastError();
        return false;
    }
    if (!sessions->empty()) {
        error = "Voting is open in session " + sessions->front().at("session_id").value_or("?") +
                ": the load generator needs a server where no vote is open.";
        return false;
    }
    std::mt19937_64 random(m_seed);
    m_runTag = randomTag(random);
    if (!importRegister(error)) {
        return false;
    }
    const auto session = m_official->query("SELECT vote_admin.create_session($1, $2) AS id",
                                           {"Load run " + m_runTag, std::to_string(m_options.allowance)});
    if (!session || session->empty()) {
        error = m_official->lastError();
        return false;
    }
    // The session id becomes 0 when the column is missing.
    m_sessionId = std::stoi(session->front().at("id").value_or("0"));
    std::vector<std::int32_t> voterIds;
    for (const auto& minister : m_ministers) {
        // importRegister stored each minister's register id in message. message is cleared below
        // because it later holds refusal texts.
        voterIds.push_back(std::stoi(minister.message)); // the register id, parked here until the run starts
    }
    const std::string sessionText = std::to_string(m_sessionId);
    if (!m_official->query("SELECT vote_admin.set_candidates($1, $2::integer[])",
                           {sessionText, integerArray(m_candidateIds)}) ||
        !m_official->query("SELECT vote_admin.set_voters($1, $2::integer[])", {sessionText, integerArray(voterIds)})) {
        error = m_official->lastError();
        return false;
    }
    for (auto& minister : m_ministers) {
        minister.message.clear();
    }
    // Devices are added after the voters are set and before voting opens. m_started, set last, is
    // the origin of the maxSeconds deadline for every phase.
    if (!addDevices(m_options.devices, error)) {
        return false;
    }
    if (!m_official->query("SELECT vote_admin.open_voting($1)", {sessionText})) {
        error = m_official->lastError();
        return false;
    }
    m_started = Clock::now();
    return true;
}

bool LoadGenerator::importRegister(std::string& error) {
    // The number of ministers needed is worked out as follows. With 100 visits, warm-up on 10
    // devices and the floor on, (100 + 10) × 2 = 220. Baseline options of 20 visits on 4 devices
    // add 24, giving 244. Each minister can vote only once.
    const int kinds = m_options.floor ? 2 : 1;
    const int needed = (m_options.visits + (m_options.warmUp ? m_options.devices : 0)) * kinds +
                       (m_options.baselineDevices > 0 ? m_options.baselineVisits + m_options.baselineDevices : 0);
    const int ministers = m_options.ministers > 0 ? m_options.ministers : needed;
    if (ministers < needed) {
        error = fmt::format("{} ministers cannot make {} visits: each minister votes once.", ministers, needed);
        return false;
    }
    const auto top =
        m_official->query("SELECT coalesce(max(ministerfilenumber), 0) AS top FROM vote_admin.list_individuals()");
    if (!top || top->empty()) {
        error = m_official->lastError();
        return false;
    }
    // New file numbers above every one in the register, so that runs can follow one another in one database.
    const long long base = std::stoll(top->front().at("top").value_or("0"));
    std::vector<std::string> first, last;
    std::vector<long long> numbers;
    for (int i = 1; i <= ministers; ++i) {
        first.push_back("Minister");
        last.push_back(fmt::format("{} {}", m_runTag, i));
        numbers.push_back(base + i);
    }
    // The import returns one row per problem, so an empty answer means every row was accepted.
    const auto problems = [&](const char* list) {
        return m_official->query(
            "SELECT list_row, problem FROM vote_admin.import_individuals($1, $2::text[], $3::text[], $4::integer[])",
            {std::string(list), textArray(first), textArray(last), integerArray(numbers)});
    };
    auto answer = problems("ministers");
    if (!answer || !answer->empty()) {
        error = answer ? "The register refused the ministers: " + answer->front().at("problem").value_or("")
                       : m_official->lastError();
        return false;
    }
    // Candidates with realistic names (the benchmarks' own), so that the list has its usual sections. They get
    // file numbers too, above the ministers', only so that their register ids can be found again.
    first.clear();
    last.clear();
    numbers.clear();
    const auto& rows = benchdata::candidates(static_cast<std::size_t>(m_options.candidates));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string name = std::static_pointer_cast<Candidate>(rows[i])->name().value_or("");
        // "Ana Maria Silva" splits into "Ana Maria" and "Silva". A name without a blank makes
        // rfind return npos, and both halves then become the whole name.
        const auto blank = name.rfind(' ');
        first.push_back(name.substr(0, blank));
        last.push_back(name.substr(blank + 1));
        numbers.push_back(base + ministers + static_cast<long long>(i) + 1);
    }
    answer = problems("candidates");
    if (!answer || !answer->empty()) {
        error = answer ? "The register refused the candidates: " + answer->front().at("problem").value_or("")
                       : m_official->lastError();
        return false;
    }
    // Ordered by file number, so the first `ministers` rows are the ministers and the rest the
    // candidates. The count check fails if anyone else holds a file number above the base.
    const auto ids = m_official->query("SELECT id, ministerfilenumber FROM vote_admin.list_individuals() "
                                       "WHERE ministerfilenumber > $1 ORDER BY ministerfilenumber",
                                       {std::to_string(base)});
    if (!ids || ids->size() != static_cast<std::size_t>(ministers + m_options.candidates)) {
        error = ids ? "The register does not hold the individuals just imported." : m_official->lastError();
        return false;
    }
    m_ministers.clear();
    m_candidateIds.clear();
    for (std::size_t i = 0; i < ids->size(); ++i) {
        const auto& row = (*ids)[i];
        if (i < static_cast<std::size_t>(ministers)) {
            m_ministers.push_back(MinisterState{
                row.at("ministerfilenumber").value_or(""), Fate::NotVisited, {}, row.at("id").value_or("0")});
        } else {
            m_candidateIds.push_back(std::stoi(row.at("id").value_or("0")));
        }
    }
    // Ministers come to the devices in a random order, not in the order of their file numbers.
    std::mt19937_64 random(m_seed + 1);
    std::shuffle(m_ministers.begin(), m_ministers.end(), random);
    return true;
}

bool LoadGenerator::addDevices(int count, std::string& error) {
    // Only devices beyond those already made are added, so a later call with a count no larger
    // adds none. Role names carry the run tag and index, for example lg_ab3def_0, and the server
    // returns each one's password.
    for (int i = static_cast<int>(m_devices.size()); i < count; ++i) {
        const std::string role = fmt::format("lg_{}_{}", m_runTag, i);
        const auto answer = m_official->query("SELECT vote_admin.add_device($1) AS password", {role});
        if (!answer || answer->empty()) {
            error = m_official->lastError();
            return false;
        }
        m_devices.push_back(Device{role, answer->front().at("password").value_or("")});
    }
    return true;
}

// Answers are ignored. Without an official connection nothing can be revoked.
void LoadGenerator::revokeDevices() {
    if (!m_official) {
        return;
    }
    for (const Device& device : m_devices) {
        m_official->query("SELECT vote_admin.revoke_device($1)", {device.role});
    }
}

// Visits one minister until the answer is known or retrySeconds have passed. Only accepted
// attempts feed the timing series, but every attempt is appended to m_attempts. The minister's
// fate is written under the lock only once it is final. Until then the slot keeps its earlier
// state, and each index is taken by only one device.
void LoadGenerator::voteFor(int index, Kind kind, Visit& visit, std::mt19937_64& random, PhaseReport& report) {
    const std::string fileNumber = m_ministers[static_cast<std::size_t>(index)].fileNumber;
    const auto giveUp = Clock::now() + std::chrono::duration<double>(m_options.retrySeconds);
    bool unknownSubmission = false;
    std::vector<std::int32_t> pending;
    MinisterState fate{fileNumber, Fate::Unresolved, {}, {}};
    for (;;) {
        VisitResult result = visit.run(fileNumber, random);
        ++report.attempts[result.outcome];
        if (result.outcome == VisitOutcome::Accepted) {
            for (std::size_t i = 0; i < visitStepCount; ++i) {
                report.steps[i].add(result.stepNs[i]);
            }
            report.visit.add(result.visitNs);
        }
        bool done = true;
        switch (result.outcome) {
        case VisitOutcome::Accepted:
            fate.fate = Fate::Accepted;
            fate.choices = result.choices;
            break;
        case VisitOutcome::Refused:
            // After a submission whose answer was lost, "already voted" tells that it was recorded after all.
            if (unknownSubmission && result.message == kAlreadyVoted) {
                fate.fate = Fate::CastUnseen;
                fate.choices = pending;
            } else {
                fate.fate = Fate::Refused;
            }
            fate.message = result.message;
            break;
        case VisitOutcome::Unknown:
            // pending keeps the choices of the last submission whose answer was lost. An attempt
            // that failed before submitting keeps the earlier pending, so CastUnseen records what
            // was actually sent.
            if (result.submissionSent) {
                unknownSubmission = true;
                pending = result.choices;
            }
            fate.choices = pending;
            fate.message = result.message;
            // When time runs out with no answer, the fate stays Unresolved, which check reports.
            done = Clock::now() >= giveUp;
            break;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_attempts.push_back(Attempt{index, kind, std::move(result)});
            if (done) {
                m_ministers[static_cast<std::size_t>(index)] = std::move(fate);
            }
        }
        if (done) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_options.retryPauseMs));
    }
}

// Runs one phase of `visits` ministers across `devices` threads and returns the merged report. A
// negative pauseMs takes the option's mean pause.
LoadGenerator::PhaseReport LoadGenerator::runPhase(Kind kind, int visits, int devices, VisitFactory factory,
                                                   double pauseMs) {
    if (pauseMs < 0) {
        pauseMs = m_options.pauseMs;
    }
    PhaseReport total;
    total.kind = kind;
    total.devices = devices;
    std::string error;
    if (!addDevices(devices, error)) {
        m_err << "Adding devices failed: " << error << '\n';
        return total;
    }
    if (!factory) {
        factory = factoryFor(kind);
    }
    const int first = m_nextMinister;
    // The range stops at the register's end, so a phase asking for more ministers than remain
    // visits fewer.
    const int last = std::min<int>(first + visits, static_cast<int>(m_ministers.size()));
    std::atomic<int> next{first};
    std::atomic<int> finished{0};
    // The deadline counts from the end of prepare, not from this phase, so it bounds the whole
    // run.
    const auto deadline = m_started + std::chrono::duration<double>(m_options.maxSeconds);
    // Each device fills its own report, merged only after the threads have joined, so no lock is
    // needed while they record.
    std::vector<PhaseReport> reports(static_cast<std::size_t>(devices));
    std::vector<std::unique_ptr<Visit>> visitors;
    for (int d = 0; d < devices; ++d) {
        visitors.push_back(factory(deviceSettings(d)));
    }

    std::unique_ptr<LockSampler> sampler;
    if (m_options.lockSampleMs > 0) {
        // Only this run's devices (their roles are named after the run's tag).
        sampler = std::make_unique<LockSampler>(m_options.official, fmt::format("lg\\_{}\\_%", m_runTag),
                                                std::chrono::milliseconds(m_options.lockSampleMs));
        if (!sampler->start(error)) {
            m_err << "Sampling the lock waits failed: " << error << '\n';
            sampler.reset();
        }
    }
    const auto start = Clock::now();
    // exchange clears the flag, so armed faults run only in the first phase after armFaults.
    const bool soaking = std::exchange(m_faultsArmed, false);
    if (soaking) {
        m_faults->start(finished, last - first);
    }
    // Idle devices sleep on this until their next visit, the deadline, or the end of the phase's ministers.
    std::mutex idleMutex;
    std::condition_variable idle;
    const auto deadlineAt = std::chrono::time_point_cast<Clock::duration>(deadline);
    std::vector<std::thread> threads;
    for (int d = 0; d < devices; ++d) {
        threads.emplace_back([&, d] {
            // Seeds differ by phase and device: with seed 42, first 0 and device 2, the seed is 42
            // + 1000003 + 2.
            std::mt19937_64 random(m_seed + 1000003ULL * static_cast<std::uint64_t>(first + 1) + d);
            // Exponentially distributed pauses: each device's visits arrive at random, as ministers do. The first
            // is drawn evenly from 0 to the mean, so that the devices do not start in step; none is longer than
            // three means, and a device stops waiting once the phase's ministers are all taken.
            std::exponential_distribution<double> pause(pauseMs > 0 ? 1.0 / pauseMs : 1.0);
            bool firstPause = true;
            for (;;) {
                if (pauseMs > 0) {
                    const double ms = firstPause ? std::uniform_real_distribution<double>(0, pauseMs)(random)
                                                 : std::min(pause(random), 3 * pauseMs);
                    const auto wake = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double, std::milli>(ms));
                    std::unique_lock<std::mutex> lock(idleMutex);
                    // The predicate wakes the device early once every minister of the phase is
                    // taken. The wait also ends at the run's deadline.
                    idle.wait_until(lock, std::min<Clock::time_point>(wake, deadlineAt),
                                    [&] { return next.load() >= last; });
                }
                firstPause = false;
                const int index = next++;
                // Taking index last - 1 takes the final minister, so the waiters are woken.
                // Devices taking indices beyond it go through this too, which is harmless.
                if (index >= last - 1 && pauseMs > 0) {
                    // The phase's last minister is taken: the idle devices need not wait any longer.
                    std::lock_guard<std::mutex> lock(idleMutex);
                    idle.notify_all();
                }
                // An index taken after the deadline is not visited, yet m_nextMinister still moves
                // past it, and that minister stays NotVisited.
                if (index >= last || Clock::now() >= deadline) {
                    return;
                }
                voteFor(index, kind, *visitors[static_cast<std::size_t>(d)], random,
                        reports[static_cast<std::size_t>(d)]);
                ++finished;
            }
        });
    }
    // The progress line, until the devices are done.
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool allDone = false;
    std::thread progress([&] {
        std::unique_lock<std::mutex> lock(doneMutex);
        // The loop prints one line a second until allDone turns true; the predicate stops it
        // without waiting out the last second.
        while (!doneSignal.wait_for(lock, std::chrono::seconds(1), [&] { return allDone; })) {
            if (m_options.progress) {
                const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
                // The wall clock lets a run's events (a server killed, say) be placed between the lines.
                const double wall =
                    std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                m_err << fmt::format("[{}] {}/{} visits on {} devices, {:.1f} visits/s (clock {:.1f})\n",
                                     kind == Kind::Ours ? "ours" : "bare", finished.load(), last - first, devices,
                                     finished.load() / seconds, wall);
            }
        }
    });
    for (auto& thread : threads) {
        thread.join();
    }
    if (soaking) {
        m_faults->stop();
    }
    // Seconds are taken after the devices have joined, so the phase's time excludes stopping the
    // sampler and the progress thread.
    total.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (sampler) {
        total.locks = sampler->stop();
    }
    {
        std::lock_guard<std::mutex> lock(doneMutex);
        allDone = true;
    }
    doneSignal.notify_one();
    progress.join();
    // Destroying the visits here closes the devices' sessions before the next phase makes new
    // ones.
    visitors.clear();
    m_nextMinister = std::min(next.load(), last);
    for (const auto& report : reports) {
        total.merge(report);
    }
    // The per-device reports carry no kind, devices or visits of their own, since voteFor does not
    // set them. So these fields are set after the merge, with visits taken from the finished
    // count.
    total.kind = kind;
    total.devices = devices;
    total.visits = finished.load();
    return total;
}

// The faults run only in the next runPhase, which consumes the armed flag.
void LoadGenerator::armFaults(const SoakFaults::Plan& plan) {
    m_faults = std::make_unique<SoakFaults>(plan);
    m_faultsArmed = true;
}

void LoadGenerator::report(const PhaseReport& phase) const {
    // An outcome that never happened counts as 0.
    const auto count = [&](VisitOutcome outcome) {
        const auto it = phase.attempts.find(outcome);
        return it == phase.attempts.end() ? 0 : it->second;
    };
    m_out << fmt::format("== {}: {} devices, {} visits in {:.2f} s, {:.1f} visits/s; attempts: {} accepted, {} "
                         "refused, {} without answer\n",
                         kindName(phase.kind), phase.devices, phase.visits, phase.seconds, phase.visitsPerSecond(),
                         count(VisitOutcome::Accepted), count(VisitOutcome::Refused), count(VisitOutcome::Unknown));
    for (std::size_t i = 0; i < visitStepCount; ++i) {
        m_out << fmt::format("   {:<16} {}\n", visitStepName(static_cast<VisitStep>(i)), phase.steps[i].summary());
    }
    m_out << fmt::format("   {:<16} {}\n", "whole visit", phase.visit.summary());
    const auto& submit = phase.steps[static_cast<std::size_t>(VisitStep::Submit)];
    if (phase.visit.count() > 0 && phase.visit.meanMs() > 0) {
        // A mean submission of 3 ms in a 12 ms mean visit prints 25.0%.
        m_out << fmt::format("   {:<16} {:.1f}% of the visit's time (mean over accepted visits)\n", "submission share",
                             100.0 * submit.meanMs() / phase.visit.meanMs());
    }
    if (phase.locks.samples > 0) {
        m_out << fmt::format("   {:<16} {}\n", "lock waits", phase.locks.line());
    }
}

void LoadGenerator::reportRatios(const PhaseReport& ours, const PhaseReport& bare) const {
    // A floor of 0, as from an empty series, gives a ratio of 0 instead of a division by zero.
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    m_out << "== ours / floor (same run)\n";
    for (std::size_t i = 0; i < visitStepCount; ++i) {
        m_out << fmt::format("   {:<16} p50 {:5.2f}x  p95 {:5.2f}x  p99 {:5.2f}x\n",
                             visitStepName(static_cast<VisitStep>(i)),
                             ratio(ours.steps[i].percentileMs(50), bare.steps[i].percentileMs(50)),
                             ratio(ours.steps[i].percentileMs(95), bare.steps[i].percentileMs(95)),
                             ratio(ours.steps[i].percentileMs(99), bare.steps[i].percentileMs(99)));
    }
    m_out << fmt::format("   {:<16} p50 {:5.2f}x  p95 {:5.2f}x  p99 {:5.2f}x  mean {:5.2f}x\n", "whole visit",
                         ratio(ours.visit.percentileMs(50), bare.visit.percentileMs(50)),
                         ratio(ours.visit.percentileMs(95), bare.visit.percentileMs(95)),
                         ratio(ours.visit.percentileMs(99), bare.visit.percentileMs(99)),
                         ratio(ours.visit.meanMs(), bare.visit.meanMs()));
    m_out << fmt::format("   {:<16} {:5.2f}x\n", "visits/s", ratio(ours.visitsPerSecond(), bare.visitsPerSecond()));
}

bool LoadGenerator::check() {
    // A new connection: the server the official first reached may have handed over to its standby meanwhile.
    std::string error;
    m_official = OfficialConnection::open(m_options.official, error);
    if (!m_official) {
        m_out << "server check: cannot connect as the official: " << error << '\n';
        return false;
    }
    const std::string session = std::to_string(m_sessionId);
    bool agree = true;
    const auto fail = [&](const std::string& what) {
        m_out << "server check FAILED: " << what << '\n';
        agree = false;
    };
    // Voting is closed before the books and tally are read. A refusal is recorded but does not
    // stop the check.
    if (!m_official->query("SELECT vote_admin.close_voting($1)", {session})) {
        fail("closing the vote was refused: " + m_official->lastError());
    }

    std::map<std::int32_t, long long> expected;
    for (std::int32_t id : m_candidateIds) {
        expected[id] = 0;
    }
    long long cast = 0, unresolved = 0, refused = 0;
    for (const auto& minister : m_ministers) {
        // Ministers whose answer was lost but later seen as recorded count as cast, with the
        // choices they sent.
        if (minister.fate == Fate::Accepted || minister.fate == Fate::CastUnseen) {
            ++cast;
            for (std::int32_t id : minister.choices) {
                ++expected[id];
            }
        }
        unresolved += minister.fate == Fate::Unresolved;
        refused += minister.fate == Fate::Refused;
    }
    if (unresolved > 0) {
        fail(fmt::format("{} ministers' ballots stayed without an answer; the server cannot be checked exactly",
                         unresolved));
    }

    const auto books = m_official->query("SELECT ballots_cast FROM vote_admin.round_books($1)", {session});
    const long long serverCast =
        books && !books->empty() ? std::stoll(books->front().at("ballots_cast").value_or("-1")) : -1;
    if (serverCast != cast) {
        fail(fmt::format("the server holds {} cast ballots; the devices were told of {}", serverCast, cast));
    }
    const auto audit = m_official->query("SELECT check_name, passed FROM vote_admin.audit_round($1)", {session});
    if (!audit) {
        fail("the audit was refused: " + m_official->lastError());
    }
    for (const auto& row : audit.value_or(std::vector<AdminRow>{})) {
        // A missing or null value of passed also fails.
        if (row.at("passed") != OptString("t")) {
            fail("audit: " + row.at("check_name").value_or(""));
        }
    }
    const auto tally = m_official->query("SELECT candidate_id, votes FROM vote_admin.tally_round($1)", {session});
    if (!tally) {
        fail("the tally was refused: " + m_official->lastError());
    }
    std::map<std::int32_t, long long> counted;
    for (const auto& row : tally.value_or(std::vector<AdminRow>{})) {
        counted[std::stoi(row.at("candidate_id").value_or("0"))] = std::stoll(row.at("votes").value_or("0"));
    }
    int wrong = 0;
    for (const auto& [id, votes] : expected) {
        const auto it = counted.find(id);
        if (it == counted.end() || it->second != votes) {
            // Every wrong candidate fails the check, but only the first five are printed.
            if (++wrong <= 5) {
                fail(fmt::format("candidate {}: {} votes counted, {} chosen", id, it == counted.end() ? -1 : it->second,
                                 votes));
            }
        }
    }
    // Catches candidates in the tally that were not in the election, which the loop above cannot
    // see.
    if (counted.size() != expected.size()) {
        fail(fmt::format("the tally names {} candidates; the election has {}", counted.size(), expected.size()));
    }
    long long choices = 0;
    for (const auto& [id, votes] : expected) {
        choices += votes;
    }
    if (agree) {
        m_out << fmt::format("server check OK: {} cast ballots for {} acknowledged visits (none twice), "
                             "{} choices counted as made for {} candidates; audit passed\n",
                             serverCast, cast, choices, expected.size());
    }
    if (refused > 0) {
        m_out << fmt::format("{} ministers were refused (the first: {})\n", refused, [&] {
            for (const auto& minister : m_ministers) {
                if (minister.fate == Fate::Refused) {
                    return minister.message;
                }
            }
            return std::string();
        }());
    }
    // Devices are revoked even when the check fails.
    revokeDevices();
    return agree;
}

int LoadGenerator::run() {
    std::string error;
    // Setup failure returns 2, after revoking any devices already made. Otherwise the result is 0
    // only when the server agrees and no minister was refused or left unresolved, and 1 in every
    // other case.
    if (!prepare(error)) {
        m_err << "jov-loadgen: " << error << '\n';
        revokeDevices();
        return 2;
    }
    m_out << fmt::format("election: session {}, {} ministers, {} candidates, allowance {}; {} devices, seed {}\n",
                         m_sessionId, m_ministers.size(), m_candidateIds.size(), m_options.allowance, m_options.devices,
                         m_seed);
    if (m_options.warmUp) {
        // Unmeasured: the first visits pay for what later ones find ready (a pooler's server logins, say).
        runPhase(Kind::Ours, m_options.devices, m_options.devices, {}, 0);
        if (m_options.floor) {
            runPhase(Kind::Bare, m_options.devices, m_options.devices, {}, 0);
        }
    }
    PhaseReport baseline;
    if (m_options.baselineDevices > 0) {
        if (m_options.warmUp) {
            runPhase(Kind::Ours, m_options.baselineDevices, m_options.baselineDevices, {}, 0);
        }
        baseline = runPhase(Kind::Ours, m_options.baselineVisits, m_options.baselineDevices, {}, 0);
    }
    PhaseReport ours, bare;
    // Without the floor there is one round. With it, rounds alternate our phase and the bare
    // phase, so that both kinds see the server in similar states.
    const int rounds = m_options.floor ? m_options.rounds : 1;
    const bool soak = m_options.soak.crashes + m_options.soak.terminations > 0;
    if (soak) {
        // One phase of our visits, with the faults all over it.
        SoakFaults::Plan plan = m_options.soak;
        plan.seed = m_seed + 7;
        armFaults(plan);
    }
    for (int r = 0; r < rounds; ++r) {
        // 10 visits over 3 rounds give shares of 4, 3 and 3.
        const int share = m_options.visits / rounds + (r < m_options.visits % rounds ? 1 : 0);
        ours.merge(runPhase(Kind::Ours, share, m_options.devices));
        if (m_options.floor) {
            bare.merge(runPhase(Kind::Bare, share, m_options.devices));
        }
    }
    if (m_options.baselineDevices > 0) {
        m_out << "baseline: ";
        report(baseline);
        m_out << "load: ";
    }
    report(ours);
    if (m_options.baselineDevices > 0) {
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        m_out << fmt::format("== load / baseline (same run): visit p50 {:.2f}x  p95 {:.2f}x  p99 {:.2f}x; "
                             "visits/s {:.2f}x\n",
                             ratio(ours.visit.percentileMs(50), baseline.visit.percentileMs(50)),
                             ratio(ours.visit.percentileMs(95), baseline.visit.percentileMs(95)),
                             ratio(ours.visit.percentileMs(99), baseline.visit.percentileMs(99)),
                             ratio(ours.visitsPerSecond(), baseline.visitsPerSecond()));
    }
    if (m_options.floor) {
        report(bare);
        reportRatios(ours, bare);
    }
    if (m_faults) {
        using Kind = SoakFaults::Done::Kind;
        m_out << fmt::format("== soak: {} server crashes ({} failed), {} backend terminations ({} failed)\n",
                             m_faults->count(Kind::Crash, true), m_faults->count(Kind::Crash, false),
                             m_faults->count(Kind::Termination, true), m_faults->count(Kind::Termination, false));
    }
    const bool agree = check();
    // Ministers never visited, for example past the deadline, do not count against the result.
    const bool allKnown = std::none_of(m_ministers.begin(), m_ministers.end(), [](const MinisterState& m) {
        return m.fate == Fate::Refused || m.fate == Fate::Unresolved;
    });
    return agree && allKnown ? 0 : 1;
}
