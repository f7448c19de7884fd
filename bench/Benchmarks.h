#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "bench/World.h"

// Names of the benchmarks, built from what they measure, so the summary finds each figure
// and its reference.
namespace names {
std::string ColourTick(int w, int h);
std::string ColourTickWritten(int w, int h);
std::string PlainFill(int w, int h);
std::string Memset(int w, int h);
std::string ScrollEvent(int tick, int w, int h);
std::string ScrollEventUnfolded(int tick, int w, int h);
std::string BandMove(int tick, int w, int h);
std::string ExposedColumn(int tick, int w, int h);
std::string WholePhrase(int tick, int w, int h);
std::string ScheduleTick(int w, int h);
std::string PhraseStart(int w, int h);
std::string PhraseEnd(int w, int h);
std::string Cycle(int w, int h);
}  // namespace names

// The screen sizes the figures are given for.
struct TScreenSize {
    int Width;
    int Height;
};
inline constexpr TScreenSize FullHd{1920, 1080};
inline constexpr TScreenSize Uhd{3840, 2160};

// The tick of the phrase whose scroll events the figures quote ("tout va bien").
inline constexpr int QuotedPhraseTick = 90;

using TBenchBody = std::function<void(benchmark::State&)>;
// Registers a benchmark, reported in microseconds.
benchmark::internal::Benchmark* Register(const std::string& name, TBenchBody body);

void RegisterTickBenchmarks(TWorlds& worlds);
void RegisterCycleBenchmarks(TWorlds& worlds);
