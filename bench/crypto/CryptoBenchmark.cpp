// Encrypting and verifying a ballot of 40 candidates with an allowance of 5 (45 selections with their proofs),
// each against a bare libsodium loop doing the same number of ristretto255 scalar multiplications (base-point and
// variable-point counted apart, as the library counts them); and the tally of 10,000 such ballots (aggregate,
// two trustees' partial decryptions with proofs, Lagrange combination, discrete logs); and a whole published round
// of 1,000 ballots checked as jov-verify checks it.
//
//   bench_crypto [--benchmark_repetitions=N ...]
//
// After the usual table it prints the operation counts and the ratios of each to its bare loop.

#include "SummaryReporter.h"

#include "ElectionRecord.h"
#include "ElectionRecordVerifier.h"
#include "EncryptedBallot.h"
#include "KeyCeremony.h"
#include "Tally.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>

using namespace jov::crypto;

namespace {

constexpr std::size_t kCandidates = 40;
constexpr std::uint32_t kAllowance = 5;
constexpr std::size_t kTallyBallots = 10000;

struct Election {
    Scalar secret = Scalar::random();
    RoundContext context;
    std::vector<std::uint8_t> choices = std::vector<std::uint8_t>(kCandidates, 0);

    Election() {
        RoundManifest round{1, kAllowance, {}};
        for (std::size_t i = 0; i < kCandidates; ++i) {
            round.candidates.push_back({static_cast<std::int32_t>(100 + i), "Candidate " + std::to_string(i)});
        }
        context = makeRoundContext(electionBaseHash({"bench", "Benchmark", 3, 2}), Point::mulBase(secret), round);
        for (std::size_t i : {3u, 9u, 17u, 22u, 38u}) {
            choices[i] = 1;
        }
    }
};

const Election& election() {
    static const Election e = [] {
        if (!initialiseCrypto()) {
            std::abort();
        }
        return Election();
    }();
    return e;
}

EncryptedBallot encryptOne() {
    EncryptedBallot ballot;
    std::string error;
    if (!encryptBallot(election().context, election().choices, ballot, error)) {
        std::abort();
    }
    return ballot;
}

// The group operations one call of `work` does.
template <typename Work> GroupOperationCounts countOf(Work work) {
    const GroupOperationCounts before = groupOperationCounts();
    work();
    const GroupOperationCounts after = groupOperationCounts();
    return {after.baseMultiplications - before.baseMultiplications, after.multiplications - before.multiplications,
            after.additions - before.additions};
}

GroupOperationCounts encryptCounts() {
    static const GroupOperationCounts c = countOf([] { encryptOne(); });
    return c;
}

GroupOperationCounts verifyCounts() {
    static const GroupOperationCounts c = [] {
        const EncryptedBallot ballot = encryptOne();
        return countOf([&ballot] {
            BallotFault fault;
            if (!verifyBallot(election().context, ballot, fault)) {
                std::abort();
            }
        });
    }();
    return c;
}

// The bare loop: libsodium's own calls, on fresh random scalars and one fixed point, nothing else.
void bareLoop(benchmark::State& state, const GroupOperationCounts& counts) {
    unsigned char point[32];
    unsigned char scalar[32];
    unsigned char out[32];
    crypto_core_ristretto255_random(point);
    crypto_core_ristretto255_scalar_random(scalar);
    for (auto _ : state) {
        for (std::uint64_t i = 0; i < counts.baseMultiplications; ++i) {
            scalar[0] ^= static_cast<unsigned char>(i);
            benchmark::DoNotOptimize(crypto_scalarmult_ristretto255_base(out, scalar));
        }
        for (std::uint64_t i = 0; i < counts.multiplications; ++i) {
            scalar[0] ^= static_cast<unsigned char>(i);
            benchmark::DoNotOptimize(crypto_scalarmult_ristretto255(out, scalar, point));
        }
        benchmark::ClobberMemory();
    }
}

void BM_EncryptBallot(benchmark::State& state) {
    election();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encryptOne());
    }
}

void BM_BareLoopForEncrypt(benchmark::State& state) {
    bareLoop(state, encryptCounts());
}

void BM_VerifyBallot(benchmark::State& state) {
    const EncryptedBallot ballot = encryptOne();
    for (auto _ : state) {
        BallotFault fault;
        if (!verifyBallot(election().context, ballot, fault)) {
            state.SkipWithError("the ballot does not verify");
        }
    }
}

void BM_BareLoopForVerify(benchmark::State& state) {
    bareLoop(state, verifyCounts());
}

// 10,000 ballots of 40 candidates (the ciphertexts the tally reads; their proofs are not part of it), made once on
// every processor.
const std::vector<EncryptedBallot>& tallyBallots() {
    static const std::vector<EncryptedBallot> ballots = [] {
        std::vector<EncryptedBallot> out(kTallyBallots);
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&out, t, threads] {
                for (std::size_t b = t; b < out.size(); b += threads) {
                    for (std::size_t c = 0; c < kCandidates; ++c) {
                        const std::uint8_t m = (b + c) % 8 == 0 ? 1 : 0;
                        out[b].selections.push_back(
                            {encryptSelection(election().context.publicKey, m, Scalar::random()), {}});
                    }
                }
            });
        }
        for (std::thread& t : pool) {
            t.join();
        }
        return out;
    }();
    return ballots;
}

// Aggregate, two trustees' partial decryptions (here from a 2-of-2 sharing of the benchmark's key), combination.
void BM_Tally(benchmark::State& state) {
    const std::vector<EncryptedBallot>& ballots = tallyBallots();
    const auto threads = static_cast<unsigned>(state.range(0));
    // x = x₁λ₁ + x₂λ₂ for the set {1, 2}: shares on the line x + a·i.
    const Scalar slope = Scalar::random();
    const Scalar x1 = election().secret + slope;
    const Scalar x2 = election().secret + slope + slope;
    const Digest hash = tallyHash(election().context.roundHash, ballots.size(), election().context.roundHash);
    for (auto _ : state) {
        const std::vector<Ciphertext> aggregate = aggregateBallots(ballots, kCandidates, threads);
        const std::vector<PartialDecryption> partials = {partialDecrypt(hash, 1, x1, aggregate),
                                                         partialDecrypt(hash, 2, x2, aggregate)};
        std::vector<std::uint64_t> totals;
        std::string error;
        if (!combineDecryptions(aggregate, partials, 2, ballots.size(), totals, error) ||
            totals[0] != kTallyBallots / 8) {
            state.SkipWithError(error.c_str());
        }
    }
}

// A whole published round of 1,000 such ballots (with 1 trustee, so that the record is complete), checked as
// jov-verify checks it, on every processor.
void BM_VerifyRecord(benchmark::State& state) {
    using namespace jov::record;
    static const ElectionRecord record = [] {
        ElectionRecord r;
        r.manifest = {"bench", "Benchmark", 1, 1};
        r.baseHash = electionBaseHash(r.manifest);
        Dealing dealing;
        std::string error;
        const BoxKeyPair box = makeBoxKeyPair();
        if (!dealShares(r.baseHash, 1, 1, {box.publicKey}, dealing, error)) {
            std::abort();
        }
        const Point y = verificationKey({dealing.commitments}, 1);
        r.trustees.push_back(
            {1, "Trustee", box.publicKey, dealing.commitments, y, proveKeyShare(r.baseHash, 1, y, dealing.ownShare)});
        r.publicKey = electionPublicKey({dealing.commitments});
        RoundRecord round;
        round.manifest = election().context.round;
        const RoundContext context = makeRoundContext(r.baseHash, r.publicKey, round.manifest);
        std::vector<EncryptedBallot> ballots(1000);
        std::vector<std::thread> pool;
        const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&, t] {
                for (std::size_t b = t; b < ballots.size(); b += threads) {
                    std::string why;
                    encryptBallot(context, election().choices, ballots[b], why);
                }
            });
        }
        for (std::thread& t : pool) {
            t.join();
        }
        for (const EncryptedBallot& b : ballots) {
            appendBallot(context, round, b);
        }
        closeRound(context, round);
        const PartialDecryption partial =
            partialDecrypt(roundTallyHash(context, round), 1, dealing.ownShare, round.aggregate);
        if (!finishTally(r, round, {partial}, error)) {
            std::abort();
        }
        r.rounds.push_back(std::move(round));
        return r;
    }();
    for (auto _ : state) {
        std::string failure;
        VerificationSummary summary;
        if (!verifyElectionRecord(record, failure, summary)) {
            state.SkipWithError(failure.c_str());
        }
    }
}

BENCHMARK(BM_EncryptBallot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLoopForEncrypt)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifyBallot)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BareLoopForVerify)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_VerifyRecord)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Tally)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

class CryptoSummary : public SummaryReporter {
protected:
    // Keyed by the benchmark's function name, without its arguments.
    void summarize(const Run& run, double seconds) override {
        const std::string name = run.benchmark_name();
        m_seconds[name.substr(0, name.find('/'))] = seconds;
    }

public:
    void Finalize() override {
        SummaryReporter::Finalize();
        auto print = [](const char* what, const GroupOperationCounts& c) {
            std::printf("%s: %llu base-point and %llu variable-point scalar multiplications, %llu additions\n", what,
                        static_cast<unsigned long long>(c.baseMultiplications),
                        static_cast<unsigned long long>(c.multiplications),
                        static_cast<unsigned long long>(c.additions));
        };
        print("encrypting one ballot", encryptCounts());
        print("verifying one ballot", verifyCounts());
        auto ratio = [this](const char* what, const std::string& mine, const std::string& bare) {
            const auto a = m_seconds.find(mine);
            const auto b = m_seconds.find(bare);
            if (a != m_seconds.end() && b != m_seconds.end() && b->second > 0) {
                std::printf("%s: %.3f ms against %.3f ms for the bare loop: %.2fx\n", what, a->second * 1e3,
                            b->second * 1e3, a->second / b->second);
            }
        };
        ratio("encrypt", "BM_EncryptBallot", "BM_BareLoopForEncrypt");
        ratio("verify", "BM_VerifyBallot", "BM_BareLoopForVerify");
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    CryptoSummary reporter;
    return runBenchmarks(argc, argv, reporter);
}
