// A whole schedule cycle of the real program in virtual time at full HD: 191 positions, the
// colour ticks between them and the eight crossings, from start-up to the key that ends it.
// Its counters give the number of events of each kind, for the sum of their parts.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/Allocations.h"
#include "bench/Benchmarks.h"

namespace {

const Phrase* PhraseOf(const char* text) {
    for (const Phrase& p : PhraseTable)
        if (p.Text == text) return &p;
    return nullptr;
}

// Heap allocations less the drawing objects made, since the process started.
long AllocationsBeyondDrawingObjects() {
    return HeapAllocations() - gdi::Creations(gdi::Kind::Brush) - gdi::Creations(gdi::Kind::Font);
}

// Events of one run, by kind; scroll events with advances by the tick of their phrase.
struct TCycleCount {
    long Colour = 0;    // colour ticks
    long Schedule = 0;  // schedule ticks that start no phrase
    long Starts = 0;    // schedule ticks that start one
    long Ends = 0;      // scroll events that end a phrase
    long Messages = 0;  // every message dispatched
    std::map<int, long> Scroll;
    // Over the colour cycling from the 121st to the 150th schedule tick (no phrase there):
    // the messages dispatched, and the heap allocations beyond the drawing objects made.
    long QuietMessages = 0;
    long QuietAllocations = 0;
};

TCycleCount RunCycle(TScreenSize size) {
    TProgramRun run(size.Width, size.Height);
    TCycleCount count;
    int positions = 0;
    long quietAllocations = 0, quietMessages = 0;
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        ++count.Messages;
        if (msg.message != WM_TIMER || !w.GetHandle()) return;
        switch (msg.wParam) {
            case 1:
                ++count.Colour;
                break;
            case 2:
                ++(w.TextActive ? count.Starts : count.Schedule);
                ++positions;
                if (positions == 121) {
                    quietAllocations = AllocationsBeyondDrawingObjects();
                    quietMessages = count.Messages;
                } else if (positions == 150) {
                    count.QuietAllocations = AllocationsBeyondDrawingObjects() - quietAllocations;
                    count.QuietMessages = count.Messages - quietMessages;
                } else if (positions == 191) {
                    PostMessage(w.GetHandle(), WM_KEYDOWN, 'Q', 1);
                }
                break;
            case 3:
                if (w.TextActive)
                    ++count.Scroll[PhraseOf(w.Text)->Tick];
                else
                    ++count.Ends;
                break;
        }
    });
    run.Run();
    return count;
}

void Cycle(benchmark::State& state, TWorlds& worlds, TScreenSize size) {
    worlds.Release();  // the run makes its own display and application
    TCycleCount count;
    for (auto _ : state) count = RunCycle(size);
    state.counters["colour"] = double(count.Colour);
    state.counters["schedule"] = double(count.Schedule);
    state.counters["starts"] = double(count.Starts);
    state.counters["ends"] = double(count.Ends);
    state.counters["messages"] = double(count.Messages);
    for (const auto& [tick, events] : count.Scroll)
        state.counters["scroll" + std::to_string(tick)] = double(events);
    state.counters["quiet_messages"] = double(count.QuietMessages);
    if (CountsAllocations()) state.counters["quiet_allocs"] = double(count.QuietAllocations);
}

}  // namespace

void RegisterCycleBenchmarks(TWorlds& worlds) {
    const TScreenSize s = FullHd;
    Register(names::Cycle(s.Width, s.Height), [&worlds, s](auto& st) { Cycle(st, worlds, s); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();
}
