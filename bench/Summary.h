#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What one benchmark measured: the median over its repetitions (or its one run).
struct TBenchResult {
    double RealMicroseconds = 0;
    std::map<std::string, double> Counters;
};

// The console's report, and each benchmark's result kept for the summary.
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    std::optional<TBenchResult> Find(const std::string& name) const;

private:
    std::map<std::string, TBenchResult> Results;
};

// The figures, each beside its reference with their ratio and its goal.
void PrintSummary(const TSummaryReporter& results, std::FILE* out);
