// Building the candidate list: rows at their sorted places per section, against a baseline measured in the
// same run (one stable sort of all rows with the same comparison, then grouping them by the same key).
//
//   bench_candidate_list [--benchmark_repetitions=N ...]
//
// After the usual table it prints the time per row of each way and its ratio to the baseline, and how the
// time per row grows from the smallest to the largest list.

#include "BenchCandidates.h"
#include "CandidateList.h"
#include "SummaryReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using benchdata::candidates;
using ListRows = VeltoSessionBasedDataSource::ListRows;

// The baseline: all rows sorted once with the rows' own comparison, then appended to their sections.
void BM_Baseline_StableSortThenGroup(benchmark::State& state) {
    const ListRows& rows = candidates(static_cast<std::size_t>(state.range(0)));
    auto keyList = VeltoSessionBasedObject::create<CandidateList>(nullptr);
    for (auto _ : state) {
        ListRows sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a->compare(*b) == std::weak_ordering::less; });
        std::map<std::string, ListRows, VeltoSessionBasedDataSource::KeyOrder> sections;
        for (const auto& row : sorted) {
            sections[keyList->keyForListRow(row)].push_back(row);
        }
        benchmark::DoNotOptimize(sections);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The list as loading builds it: every row in its section at its sorted place, row count, ID index.
void BM_CandidateList_Build(benchmark::State& state) {
    const ListRows& rows = candidates(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto list = VeltoSessionBasedObject::create<CandidateList>(nullptr);
        list->buildListWithListRows(rows);
        benchmark::DoNotOptimize(list->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same rows added one at a time (each addition finds its place by binary search and shifts the rest
// of its section), then indexed once.
void BM_CandidateList_AddEachRow(benchmark::State& state) {
    const ListRows& rows = candidates(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto list = VeltoSessionBasedObject::create<CandidateList>(nullptr);
        for (const auto& row : rows) {
            list->addListRow(row);
        }
        list->buildIDIndex();
        benchmark::DoNotOptimize(list->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// For scale only: what each addition cost when it appended and re-sorted its whole section.
void BM_Former_ResortSectionOnEveryAddition(benchmark::State& state) {
    const ListRows& rows = candidates(static_cast<std::size_t>(state.range(0)));
    auto keyList = VeltoSessionBasedObject::create<CandidateList>(nullptr);
    for (auto _ : state) {
        std::map<std::string, ListRows, VeltoSessionBasedDataSource::KeyOrder> sections;
        for (const auto& row : rows) {
            ListRows& section = sections[keyList->keyForListRow(row)];
            section.push_back(row);
            std::sort(section.begin(), section.end(),
                      [](const auto& a, const auto& b) { return a->compare(*b) == std::weak_ordering::less; });
        }
        benchmark::DoNotOptimize(sections);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Baseline_StableSortThenGroup)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandidateList_Build)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandidateList_AddEachRow)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Former_ResortSectionOnEveryAddition)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Prints the usual table, then the time per row, the ratio to the baseline and the growth per way.
class RatioReporter : public SummaryReporter {
public:
    void summarize(const Run& run, double seconds) override {
        const long rows = std::stol(run.run_name.args);
        m_nsPerRow[run.run_name.function_name][rows] = seconds * 1e9 / static_cast<double>(rows);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto& baseline = m_nsPerRow["BM_Baseline_StableSortThenGroup"];
        std::printf("\n%-34s %8s %12s %10s\n", "way", "rows", "ns per row", "vs baseline");
        for (const auto& [name, sizes] : m_nsPerRow) {
            for (const auto& [rows, ns] : sizes) {
                auto base = baseline.find(rows);
                if (base == baseline.end()) {
                    std::printf("%-34s %8ld %12.1f %10s\n", name.c_str(), rows, ns, "-");
                } else {
                    std::printf("%-34s %8ld %12.1f %9.2fx\n", name.c_str(), rows, ns, ns / base->second);
                }
            }
            if (sizes.size() >= 2) {
                const auto& small = *sizes.begin();
                const auto& large = *sizes.rbegin();
                std::printf("%-34s per-row time grows %.2fx from %ld to %ld rows (total %.1fx for %.0fx rows)\n", "",
                            large.second / small.second, small.first, large.first,
                            large.second * static_cast<double>(large.first) /
                                (small.second * static_cast<double>(small.first)),
                            static_cast<double>(large.first) / static_cast<double>(small.first));
            }
        }
    }

private:
    std::map<std::string, std::map<long, double>> m_nsPerRow;
};

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
