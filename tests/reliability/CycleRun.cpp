/*
 * Steers the program from a callback that sees each dispatched message. Observe checks the
 * invariants, finds the start and end of a phrase by comparing TextActive with its value after the
 * previous timer event, and counts cycles by schedule ticks, gathering the results in Out. The
 * first fault or the last wanted cycle posts a 'Q' key and sets Finished, after which Observe
 * ignores the messages of the closing program. Run resets Out but not the other running state, so
 * an object serves for one run.
 */
#include "tests/reliability/CycleRun.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/reliability/Allocation.h"

namespace {
// ScheduleTick goes from 0 to 190, so 191 schedule events bring it round once.
constexpr int CyclePositions = 191;
constexpr int PhrasesPerCycle = 8;

}  // namespace

TCycleRun::TCycleRun(int width, int height)
    : Width(width), Height(height), Program(width, height) {}

TCycleOutcome TCycleRun::Run(int cycles) {
    WantedCycles = cycles;
    Out = TCycleOutcome{};
    // Reserved up front, so that growth of this vector doesn't show in the heap figures stored in
    // it.
    Out.HeapAtCycleEnd.reserve(size_t(cycles));
    Program.OnEachMessage([this](const MSG& msg, SorvelWindow& w) { Observe(msg, w); });
    Out.Status = Program.Run();
    Out.Stalled = Program.Display.Stalled();
    if (Out.FirstFault.empty() && gdi::LiveObjects() != 0)
        Out.FirstFault = "drawing objects left alive after the run";
    return Out;
}

void TCycleRun::Fail(const std::string& what, SorvelWindow& w) {
    if (Out.FirstFault.empty()) {
        Out.FirstFault = what + " at " + std::to_string(Program.Display.Clock().NowMs()) + " ms";
    }
    if (!Finished) PostMessage(w.GetHandle(), WM_KEYDOWN, 'Q', 1);
    Finished = true;
}

std::string TCycleRun::BrokenInvariant(SorvelWindow& w) {
    if (gdi::LiveObjects() != 0) return "drawing objects alive between events";
    if (w.WheelIndex < 0 || w.WheelIndex >= w.WheelSize) return "WheelIndex out of range";
    if (w.ScheduleTick < 0 || w.ScheduleTick > 190) return "ScheduleTick out of range";
    // Checked from the first observed message on, so the first paint has to be handled before
    // anything else.
    if (w.FirstPaint) return "FirstPaint still true";
    const bool colour = TProgramRun::TimerRunning(w, 1);
    const bool schedule = TProgramRun::TimerRunning(w, 2);
    const bool scroll = TProgramRun::TimerRunning(w, 3);
    if (w.TextActive && (colour || schedule || !scroll))
        return "a phrase crosses but the timers are not the scroll timer alone";
    if (!w.TextActive && (!colour || !schedule || scroll))
        return "colours cycle but the timers are not the colour and schedule timers";
    return "";
}

void TCycleRun::Observe(const MSG& msg, SorvelWindow& w) {
    if (!w.GetHandle() || Finished) return;
    const int64_t now = Program.Display.Clock().NowMs();
    // LastMs starts at -1, so a first message at 0 ms begins a new count of 1.
    MessagesThisMs = now == LastMs ? MessagesThisMs + 1 : 1;
    LastMs = now;
    Out.MostMessagesInOneMs = std::max(Out.MostMessagesInOneMs, MessagesThisMs);
    if (msg.message == WM_PAINT) ++Out.Paints;

    const std::string broken = BrokenInvariant(w);
    if (!broken.empty()) return Fail(broken, w);

    if (msg.message != WM_TIMER) return;
    if (msg.wParam == 2) {
        ++Out.ScheduleEvents;
        // Counted before the cycle check below, so that a phrase starting on a cycle's last event
        // belongs to that cycle.
        if (w.TextActive && !WasActive) OnPhraseStart(w);
        if (Out.ScheduleEvents % CyclePositions == 0) {
            ++Out.Cycles;
            Out.HeapAtCycleEnd.push_back(alloc::InUse());
            if (Out.PhraseStarts != PhrasesPerCycle * Out.Cycles)
                return Fail("a cycle without its eight phrases", w);
            if (Out.Cycles == WantedCycles) {
                PostMessage(w.GetHandle(), WM_KEYDOWN, 'Q', 1);
                Finished = true;
            }
        }
    } else if (msg.wParam == 3) {
        // The event that ends the phrase leaves TextActive false and is not counted, as
        // OnPhraseEnd expects.
        if (w.TextActive) {
            ++EventsWithAdvances;
            if (Band && BandCheck == TBandCheck::EveryScrollEvent) {
                const std::string diff =
                    Band->Compare(*Program.Display.Screen(), w.TextX + Band->Width, true);
                if (!diff.empty()) return Fail("\"" + std::string(w.Text) + "\": " + diff, w);
            }
        }
        if (WasActive && !w.TextActive) OnPhraseEnd(w);
    }
    WasActive = w.TextActive;
}

void TCycleRun::OnPhraseStart(SorvelWindow& w) {
    ++Out.PhraseStarts;
    EventsWithAdvances = 0;
    if (BandCheck != TBandCheck::None) Band.emplace(w, PackColor(w.Wheel[w.WheelIndex]));
}

void TCycleRun::OnPhraseEnd(SorvelWindow& w) {
    ++Out.PhraseEnds;
    const int height = PhraseSize(w).cy;
    const int top = w.TextY;
    const int bottom = w.TextY + height;
    // With Height 480 and a band 30 high, a top of 450 is on the screen, 451 partly off and 480
    // wholly off.
    if (top >= 0 && bottom <= Height)
        ++Out.BandsOn;
    else if (bottom <= 0 || top >= Height)
        ++Out.BandsWhollyOff;
    else
        ++Out.BandsPartlyOff;
    if (!Band) return;
    const std::string phrase(w.Text);
    // Rounds up: a width of 400, a phrase of 203 and a step of 5 give 607 / 5 = 121 events.
    const int expectedEvents = (Width + Band->Width + w.TextStep - 1) / w.TextStep;
    if (EventsWithAdvances != expectedEvents)
        return Fail("\"" + phrase + "\" took " + std::to_string(EventsWithAdvances) +
                        " events, not " + std::to_string(expectedEvents),
                    w);
    const std::string diff = Band->Compare(*Program.Display.Screen(), w.TextX + Band->Width);
    if (!diff.empty()) return Fail("\"" + phrase + "\": " + diff, w);
    Band.reset();
}

int LongRunCycles(int width, int height) {
    if (const char* env = std::getenv("SORVEL_LONG_RUN_CYCLES")) {
        const int n = std::atoi(env);
        // A setting of 2 gives 3; zero, a negative number or text that is no number falls through
        // to the defaults.
        if (n > 0) return std::max(n, 3);
    }
    if (alloc::SanitizerBuild() && int64_t(width) * height > 1920 * 1080) return 4;
    return 10;
}
