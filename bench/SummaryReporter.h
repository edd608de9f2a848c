#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>
#include <vector>

// The console table of Google Benchmark, followed by a summary of the program's own: hands each benchmark's
// figure to summarize() and leaves the printing to the subclass's Finalize(). The figure is the median of the
// repetitions, or the run itself when it is not repeated; failed runs are left out.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that saved output stays plain text.
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (run.error_occurred || run.iterations == 0 || !(median || single)) {
                continue;
            }
            summarize(run, run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }

protected:
    // One benchmark's figure: its real time per iteration, in seconds.
    virtual void summarize(const Run& run, double seconds) = 0;
};

// Runs the benchmarks the command line selects with `reporter`; the exit status for main().
inline int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
