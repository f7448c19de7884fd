// The costs of single ticks, each beside the plainest code that moves the same bytes on the
// same screen: a colour tick beside std::fill_n of the screen, a scroll event beside one
// memmove of its band, the column an advance draws beside the whole phrase.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

#include "bench/Allocations.h"
#include "bench/Benchmarks.h"

namespace names {
std::string ColourTick(int w, int h) {
    return "ColourTick/" + SizeName(w, h);
}
std::string ColourTickWritten(int w, int h) {
    return "ColourTickWritten/" + SizeName(w, h);
}
std::string PlainFill(int w, int h) {
    return "PlainFill/" + SizeName(w, h);
}
std::string Memset(int w, int h) {
    return "Memset/" + SizeName(w, h);
}
std::string ScrollEvent(int tick, int w, int h) {
    return "ScrollEvent/tick" + std::to_string(tick) + "/" + SizeName(w, h);
}
std::string ScrollEventUnfolded(int tick, int w, int h) {
    return "ScrollEventUnfolded/tick" + std::to_string(tick) + "/" + SizeName(w, h);
}
std::string BandMove(int tick, int w, int h) {
    return "BandMove/tick" + std::to_string(tick) + "/" + SizeName(w, h);
}
std::string ExposedColumn(int tick, int w, int h) {
    return "ExposedColumn/tick" + std::to_string(tick) + "/" + SizeName(w, h);
}
std::string WholePhrase(int tick, int w, int h) {
    return "WholePhrase/tick" + std::to_string(tick) + "/" + SizeName(w, h);
}
std::string ScheduleTick(int w, int h) {
    return "ScheduleTick/" + SizeName(w, h);
}
std::string PhraseStart(int w, int h) {
    return "PhraseStart/" + SizeName(w, h);
}
std::string PhraseEnd(int w, int h) {
    return "PhraseEnd/" + SizeName(w, h);
}
std::string Cycle(int w, int h) {
    return "Cycle/" + SizeName(w, h);
}
}  // namespace names

namespace {

// Heap allocations per iteration of the loop that ran since `before`.
void CountAllocations(benchmark::State& state, long before) {
    if (!CountsAllocations()) return;
    state.counters["allocs"] = double(HeapAllocations() - before) / double(state.iterations());
}

// EvTimer(1) while the colours cycle: screen DC, brush, region, fill of the whole screen. The
// screen only records its new colour: no pixel is written (the X11 display shows it as a fill
// on the server).
void ColourTick(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    SorvelWindow& w = worlds.Get(size.Width, size.Height).Window();
    w.EvTimer(1);
    const long before = HeapAllocations();
    for (auto _ : state) w.EvTimer(1);
    CountAllocations(state, before);
}

// The same tick with its pixels written, as they are when something reads the screen after
// it (a display that shows the pixels themselves).
void ColourTickWritten(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    SorvelWindow& w = f.Window();
    w.EvTimer(1);
    for (auto _ : state) {
        w.EvTimer(1);
        f.Screen().Settle();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size.Width * size.Height * 4);
}

void PlainFill(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    TSurface& screen = worlds.Get(size.Width, size.Height).Screen();
    Pixel* pixels = screen.Data();
    const size_t count = size_t(screen.Stride()) * size_t(size.Height);
    Pixel value = 0x00336699;
    for (auto _ : state) {
        std::fill_n(pixels, count, value);
        value ^= 0x00010101;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size.Width * size.Height * 4);
}

// The fastest the machine stores the screen's bytes: memset (one byte value, so not a fill
// of pixels, but a floor no fill goes below).
void Memset(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    TSurface& screen = worlds.Get(size.Width, size.Height).Screen();
    Pixel* pixels = screen.Data();
    const size_t bytes = size_t(screen.Stride()) * size_t(size.Height) * sizeof(Pixel);
    int value = 0x33;
    for (auto _ : state) {
        std::memset(pixels, value, bytes);
        value ^= 1;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size.Width * size.Height * 4);
}

// EvTimer(3) of the phrase of tick, over the positions of a whole crossing (the phrase starts
// again before it would end).
void ScrollEvent(benchmark::State& state, TWorlds& worlds, TScreenSize size, int tick,
                 bool folded) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    f.StartPhrase(tick);
    SorvelWindow& w = f.Window();
    const int32_t start = w.TextX;
    f.Screen().Fold().Enable(folded);
    w.EvTimer(3);
    const long before = HeapAllocations();
    for (auto _ : state) {
        if (w.TextX + w.TextStep >= size.Width) w.TextX = start;
        w.EvTimer(3);
    }
    CountAllocations(state, before);
    f.Screen().Fold().Enable(true);
}

// The bytes of the phrase's band moved TextStep pixels to the right: one memmove per row.
void BandMove(benchmark::State& state, TWorlds& worlds, TScreenSize size, int tick) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    f.StartPhrase(tick);
    SorvelWindow& w = f.Window();
    const int top = std::max(w.TextY, 0);
    const int bottom = std::min(w.TextY + PhraseSize(w).cy, size.Height);
    const int step = w.TextStep;
    const size_t bytes = size_t(size.Width - step) * sizeof(Pixel);
    Pixel* pixels = f.Screen().Data();
    const int stride = f.Screen().Stride();
    for (auto _ : state) {
        for (int y = top; y < bottom; ++y) {
            Pixel* row = pixels + size_t(y) * size_t(stride);
            std::memmove(row + step, row, bytes);
        }
        benchmark::ClobberMemory();
    }
}

// A screen DC with the phrase's font and background, as the scroll step sets it up.
struct TPhraseDC {
    TScreenDC DC;
    SIZE Size;
    RECT Strip;
    explicit TPhraseDC(SorvelWindow& w) {
        TFont font(w.TextFont);
        DC.SelectObject(font);
        DC.SetBkColor(RGB(40, 80, 120));
        Size = PhraseSize(w);
        Strip = RECT{0, w.TextY, w.ScreenWidth, w.TextY + Size.cy};
    }
};

// The TextOut of an advance: the band shifted, the clip the uncovered column, the phrase at
// each of the positions that put one of its columns there.
void ExposedColumn(benchmark::State& state, TWorlds& worlds, TScreenSize size, int tick) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    f.StartPhrase(tick);
    SorvelWindow& w = f.Window();
    TPhraseDC p(w);
    TRegion update;
    {
        TRegion strip(p.Strip);
        p.DC.SelectClipRgn(strip);
    }
    p.DC.ScrollDC(1, 0, p.Strip, p.Strip, &update, nullptr);
    p.DC.SelectClipRgn(update);
    int x = 1 - p.Size.cx;
    const long before = HeapAllocations();
    for (auto _ : state) {
        p.DC.TextOut(x, w.TextY, w.Text, -1);
        if (++x > 0) x = 1 - p.Size.cx;
    }
    CountAllocations(state, before);
}

// TextOut of the whole phrase, unclipped, wholly on the screen where it fits.
void WholePhrase(benchmark::State& state, TWorlds& worlds, TScreenSize size, int tick) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    f.StartPhrase(tick);
    SorvelWindow& w = f.Window();
    TPhraseDC p(w);
    const int x = std::max(0, (size.Width - p.Size.cx) / 2);
    for (auto _ : state) p.DC.TextOut(x, w.TextY, w.Text, -1);
    state.counters["pixels"] = double(std::min(p.Size.cx, size.Width)) * p.Size.cy;
}

void ScheduleTick(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    SorvelWindow& w = worlds.Get(size.Width, size.Height).Window();
    for (auto _ : state) {
        w.ScheduleTick = 1;  // no phrase there
        w.EvTimer(2);
    }
}

// A schedule tick that starts a phrase: the screen filled with the current colour.
void PhraseStart(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    SorvelWindow& w = worlds.Get(size.Width, size.Height).Window();
    for (auto _ : state) {
        w.ScheduleTick = QuotedPhraseTick;
        w.EvTimer(2);
    }
}

// The scroll event that finds the phrase past the right edge.
void PhraseEnd(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    TWindowFixture& f = worlds.Get(size.Width, size.Height);
    f.StartPhrase(QuotedPhraseTick);
    SorvelWindow& w = f.Window();
    for (auto _ : state) {
        w.TextX = size.Width;
        w.EvTimer(3);
    }
}

}  // namespace

benchmark::internal::Benchmark* Register(const std::string& name, TBenchBody body) {
    return benchmark::RegisterBenchmark(name.c_str(),
                                        [body](benchmark::State& state) { body(state); })
        ->Unit(benchmark::kMicrosecond);
}

void RegisterTickBenchmarks(TWorlds& worlds) {
    // Long enough for a few hundred of the slowest ticks in each repetition.
    auto Register = [](const std::string& name, TBenchBody body) {
        return ::Register(name, std::move(body))->MinTime(0.2);
    };
    for (TScreenSize s : {FullHd, Uhd}) {
        const int w = s.Width, h = s.Height, tick = QuotedPhraseTick;
        Register(names::ColourTick(w, h), [&worlds, s](auto& st) { ColourTick(st, worlds, s); });
        Register(names::ColourTickWritten(w, h),
                 [&worlds, s](auto& st) { ColourTickWritten(st, worlds, s); });
        Register(names::PlainFill(w, h), [&worlds, s](auto& st) { PlainFill(st, worlds, s); });
        Register(names::Memset(w, h), [&worlds, s](auto& st) { Memset(st, worlds, s); });
        Register(names::ScrollEvent(tick, w, h),
                 [&worlds, s](auto& st) { ScrollEvent(st, worlds, s, QuotedPhraseTick, true); });
        Register(names::BandMove(tick, w, h),
                 [&worlds, s](auto& st) { BandMove(st, worlds, s, QuotedPhraseTick); });
        Register(names::ScrollEventUnfolded(tick, w, h),
                 [&worlds, s](auto& st) { ScrollEvent(st, worlds, s, QuotedPhraseTick, false); });
    }
    const TScreenSize s = FullHd;
    const int w = s.Width, h = s.Height, widest = WidestPhrase().Tick;
    Register(names::ExposedColumn(widest, w, h),
             [&worlds, s, widest](auto& st) { ExposedColumn(st, worlds, s, widest); });
    Register(names::WholePhrase(widest, w, h),
             [&worlds, s, widest](auto& st) { WholePhrase(st, worlds, s, widest); });
    // The other parts of a schedule cycle at full HD, for the cycle's sum of parts.
    Register(names::ScheduleTick(w, h), [&worlds, s](auto& st) { ScheduleTick(st, worlds, s); });
    Register(names::PhraseStart(w, h), [&worlds, s](auto& st) { PhraseStart(st, worlds, s); });
    Register(names::PhraseEnd(w, h), [&worlds, s](auto& st) { PhraseEnd(st, worlds, s); });
    for (const Phrase& p : PhraseTable) {
        if (p.Tick == QuotedPhraseTick) continue;  // registered above
        Register(names::ScrollEvent(p.Tick, w, h),
                 [&worlds, s, tick = p.Tick](auto& st) { ScrollEvent(st, worlds, s, tick, true); });
    }
}
