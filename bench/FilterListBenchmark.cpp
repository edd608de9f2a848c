// The search of the searchable table: filterList over a list of 100,000 candidates, against a baseline
// measured in the same run (a plain loop over the same list's rows applying the same match test, keeping the
// matching rows in a vector).
//
//   bench_filter_list [--benchmark_repetitions=N ...]
//
// Two search texts: a common one ("an", in about half the names) and a rare one ("Quentin"). After the usual
// table it prints each way's time per row and its ratio to the baseline for the same text.

#include "BenchCandidates.h"
#include "SearchBar.h"
#include "SummaryReporter.h"
#include "VeltoListRowFilter.h"
#include "VeltoSearchableTableViewController.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::size_t rowCount = 100000;
const char* const searchTexts[] = {"an", "Quentin"};

// The least screen that searches: the hook is not run here, filterList is.
class SearchScreen : public VeltoSearchableTableViewController {
public:
    using VeltoSearchableTableViewController::VeltoSearchableTableViewController;
    void searchValueDidChange() override {}
};

const std::shared_ptr<CandidateList>& fullList() {
    static const std::shared_ptr<CandidateList> list = [] {
        auto built = VeltoSessionBasedObject::create<CandidateList>(nullptr);
        built->buildListWithListRows(benchdata::candidates(rowCount));
        return built;
    }();
    return list;
}

// The same test on the same rows, with nothing around it.
void BM_Baseline_PlainLoop(benchmark::State& state) {
    const auto& list = fullList();
    const VeltoListRowFilter filter(std::string(searchTexts[state.range(0)]));
    for (auto _ : state) {
        std::vector<VeltoSessionBasedDataSource::ListRowPtr> matches;
        for (const auto& [key, rows] : list->list()) {
            for (const auto& row : rows) {
                if (filter.filterMatchesListRow(*row)) {
                    matches.push_back(row);
                }
            }
        }
        benchmark::DoNotOptimize(matches.data());
    }
    state.SetLabel(searchTexts[state.range(0)]);
}

// What the screen's hook calls: a new list of the candidate list's class with the matching rows.
void BM_FilterList(benchmark::State& state) {
    auto screen = VeltoViewController::init<SearchScreen>();
    screen->view();
    screen->searchBar()->setText(std::string(searchTexts[state.range(0)]));
    const std::shared_ptr<VeltoSessionBasedDataSource> list = fullList();
    for (auto _ : state) {
        auto filtered = screen->filterList(list);
        benchmark::DoNotOptimize(filtered.get());
    }
    state.SetLabel(searchTexts[state.range(0)]);
}

BENCHMARK(BM_Baseline_PlainLoop)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterList)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// Prints the usual table, then each way's time per row and its ratio to the baseline for the same text.
class RatioReporter : public SummaryReporter {
public:
    void summarize(const Run& run, double seconds) override {
        m_seconds[run.run_name.function_name][std::stoi(run.run_name.args)] = seconds;
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto& baseline = m_seconds["BM_Baseline_PlainLoop"];
        std::printf("\n%-24s %-10s %12s %12s\n", "way", "text", "ns per row", "vs baseline");
        for (const auto& [name, texts] : m_seconds) {
            for (const auto& [text, seconds] : texts) {
                const auto base = baseline.find(text);
                std::printf("%-24s %-10s %12.1f %11.2fx\n", name.c_str(), searchTexts[text],
                            seconds * 1e9 / static_cast<double>(rowCount),
                            base == baseline.end() ? 0.0 : seconds / base->second);
            }
        }
    }

private:
    std::map<std::string, std::map<int, double>> m_seconds;
};

} // namespace

int main(int argc, char** argv) {
    // The screen's search bar is a widget: a headless application holds it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    RatioReporter reporter;
    return runBenchmarks(argc, argv, reporter);
}
