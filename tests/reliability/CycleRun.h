#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/BandModel.h"
#include "tests/support/Harness.h"

// What a run of whole schedule cycles came to.
struct TCycleOutcome {
    int Status = 0;        // what the program returned
    bool Stalled = false;  // the run ran out of things to wait for
    int Cycles = 0;        // whole cycles completed (191 schedule events each)
    int ScheduleEvents = 0;
    int PhraseStarts = 0;
    int PhraseEnds = 0;
    int Paints = 0;
    int MostMessagesInOneMs = 0;              // a loop that spins piles messages on one instant
    std::vector<std::size_t> HeapAtCycleEnd;  // bytes in use after each cycle's last event
    // Where the phrase bands lay at the crossings: wholly on the screen, partly off it, or
    // wholly off it.
    int BandsOn = 0;
    int BandsPartlyOff = 0;
    int BandsWhollyOff = 0;
    std::string FirstFault;  // the first broken rule, with its virtual time; empty if none
};

// The real program on the headless display for a number of whole schedule cycles, ended by a
// key after the last one. After every event it checks the state table: the wheel index and
// the schedule position in range, the timers those of the state (TextActive false: colour
// and schedule; true: scroll only), no drawing object left alive. With a band check, every
// phrase end compares the whole screen with the band model and the number of events with
// advances with (ScreenWidth + phrase width) / step, rounded up; EveryScrollEvent compares
// the band's rows after every scroll event as well.
class TCycleRun {
public:
    enum class TBandCheck { None, AtPhraseEnd, EveryScrollEvent };

    TCycleRun(int width, int height);

    TBandCheck BandCheck = TBandCheck::None;

    TCycleOutcome Run(int cycles);

private:
    void Observe(const MSG& msg, SorvelWindow& w);
    // The rule broken after this event, or empty.
    std::string BrokenInvariant(SorvelWindow& w);
    void OnPhraseStart(SorvelWindow& w);
    void OnPhraseEnd(SorvelWindow& w);
    void Fail(const std::string& what, SorvelWindow& w);

    int Width;
    int Height;
    int WantedCycles = 0;
    TProgramRun Program;
    TCycleOutcome Out;
    std::optional<TBandModel> Band;
    int EventsWithAdvances = 0;
    bool WasActive = false;
    bool Finished = false;
    int64_t LastMs = -1;
    int MessagesThisMs = 0;
};

// Whole schedule cycles a long run makes on a screen of width x height pixels: 10. In a
// sanitizer build, where moving pixels costs several times more, screens larger than
// 1920x1080 make 4. SORVEL_LONG_RUN_CYCLES overrides both (at least 3, so that two cycles
// after the first can be compared).
int LongRunCycles(int width, int height);
