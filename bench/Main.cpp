// The benchmarks, then the summary of the figures. Google Benchmark's flags work as usual;
// without them each benchmark is repeated five times and its median is quoted.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/Benchmarks.h"
#include "bench/Summary.h"

namespace {
bool Given(const std::vector<char*>& args, const char* flag) {
    for (char* a : args)
        if (std::strncmp(a, flag, std::strlen(flag)) == 0) return true;
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregates[] = "--benchmark_display_aggregates_only=true";
    if (!Given(args, "--benchmark_repetitions")) args.push_back(repetitions);
    if (!Given(args, "--benchmark_display_aggregates_only")) args.push_back(aggregates);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    TWorlds worlds;
    RegisterTickBenchmarks(worlds);
    RegisterCycleBenchmarks(worlds);
    TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    worlds.Release();
    PrintSummary(reporter, stdout);
    benchmark::Shutdown();
    return 0;
}
