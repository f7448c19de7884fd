// Fault injection at every site. For each kind of event the program lives through, a clean
// run counts the device contexts, brushes, fonts and regions the event creates; then every
// one of those creations fails in turn, once answered Yes and once No. Each failure shows
// one Yes/No box with the 32739 text; Yes leaves the state that the failed step had reached
// and the program goes on (or stands still where that state has no timer running), No ends
// it with -1; either way no drawing object is left alive.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "animation/Wheel.h"
#include "tests/support/BandModel.h"
#include "tests/support/Harness.h"

namespace {

const std::string FailureText =
    "Exception #32739 (Could not load description string; <owl/except.rc> not bound?).\n"
    "OK to Resume?";

// A screen on which "all is fine", the first phrase, crosses wholly inside (TextY = 80).
constexpr int ScreenW = 400;
constexpr int ScreenH = 480;
constexpr int64_t KeyMs = 8000;       // after the first phrase has crossed and the colours resumed
constexpr int ScrollTickNumber = 40;  // the failing scroll tick: 200 advances in, mid-entry

enum class TEvent {
    FirstPaint,
    ColourTick,
    PhraseStart,
    ScrollTick,
    PhraseEnd,
    ColourTickInPhrase
};

constexpr std::array<gdi::Kind, 4> Kinds{gdi::Kind::DC, gdi::Kind::Brush, gdi::Kind::Font,
                                         gdi::Kind::Region};
const char* KindName(gdi::Kind k) {
    static const char* const names[] = {"DC", "brush", "font", "region"};
    return names[int(k)];
}

using TCounts = std::array<long, 4>;  // by kind, in the order of Kinds

TCounts CreationsNow() {
    TCounts c{};
    for (gdi::Kind k : Kinds) c[size_t(k)] = gdi::Creations(k);
    return c;
}

// What a step can leave behind, read between messages.
struct TState {
    int32_t WheelIndex = 0;
    int32_t ScheduleTick = 0;
    int32_t TextX = 0;
    bool FirstPaint = false;
    bool TextActive = false;
    bool Colour = false;
    bool Schedule = false;
    bool Scroll = false;
    bool CursorSet = false;
    bool operator==(const TState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TState& s) {
    return os << "{WheelIndex " << s.WheelIndex << ", ScheduleTick " << s.ScheduleTick << ", TextX "
              << s.TextX << ", FirstPaint " << s.FirstPaint << ", TextActive " << s.TextActive
              << ", timers " << s.Colour << s.Schedule << s.Scroll << ", cursor " << s.CursorSet
              << "}";
}

TState Read(SorvelWindow& w, const THeadlessDisplay& display) {
    TState s;
    s.WheelIndex = w.WheelIndex;
    s.ScheduleTick = w.ScheduleTick;
    s.TextX = w.TextX;
    s.FirstPaint = w.FirstPaint;
    s.TextActive = w.TextActive;
    s.Colour = TProgramRun::TimerRunning(w, 1);
    s.Schedule = TProgramRun::TimerRunning(w, 2);
    s.Scroll = TProgramRun::TimerRunning(w, 3);
    s.CursorSet = display.CurrentCursor() != nullptr;
    return s;
}

// The state a failure of the nth creation of `kind` leaves, from the state before the event.
// The device context is always the event's first creation, so its failure leaves everything.
TState AfterFailure(TEvent event, const TState& before, gdi::Kind kind, long n) {
    TState s = before;
    if (kind == gdi::Kind::DC) return s;
    // Scroll advances done before the failing strip region (the first strip is region
    // `firstStrip` of the event).
    const auto advancesBefore = [&](long firstStrip) {
        return kind == gdi::Kind::Region && n > firstStrip ? int32_t(n - firstStrip) : 0;
    };
    switch (event) {
        case TEvent::FirstPaint:
            s.FirstPaint = false;
            s.Colour = s.Schedule = true;
            s.CursorSet = true;
            break;
        case TEvent::ColourTick:
            s.WheelIndex = (before.WheelIndex + 1) % 2401;
            break;
        case TEvent::PhraseStart:
            s.ScheduleTick = before.ScheduleTick + 1;
            s.TextActive = true;
            s.Colour = s.Schedule = false;
            break;
        case TEvent::ScrollTick:
            s.TextX += advancesBefore(2);  // region 1: the update region
            break;
        case TEvent::PhraseEnd:
            break;
        case TEvent::ColourTickInPhrase:
            // Regions: the background, the phrase's rectangle, the update region, the strips.
            s.WheelIndex = (before.WheelIndex + 1) % 2401;
            s.TextX += advancesBefore(4);
            break;
    }
    return s;
}

struct TFault {
    gdi::Kind Kind;
    long N;
    TMessageBoxResult Answer;
};

// One run of the program through the event. Without a fault it finds the event (its
// message number) and counts the creations in it; with one, the nth creation of the kind
// inside that message fails.
class TSweepRun {
public:
    TSweepRun(TEvent event, std::optional<TFault> fault, long targetSeq)
        : Event(event), Fault(fault), TargetSeq(targetSeq), Program(ScreenW, ScreenH) {}

    int Run() {
        Program.Display.KeyAt(KeyMs, 'K');
        if (Fault) Program.Display.AnswerBoxes({Fault->Answer});
        Program.Display.ProbeAt(0, [this] {
            Prev = Read(*TProgramRun::Animation(), Program.Display);
            Baseline = CreationsNow();
            if (Fault && TargetSeq == 0) gdi::FailNthCreation(Fault->Kind, Fault->N);
        });
        Program.OnEachMessage([this](const MSG& msg, SorvelWindow& w) { Observe(msg, w); });
        return Program.Run();
    }

    const TEvent Event;
    const std::optional<TFault> Fault;
    long TargetSeq;  // -1 until a clean run has found it

    TProgramRun Program;
    TCounts Created{};  // creations inside the target message
    TState Before;      // just before the target
    TState After;       // just after it
    int64_t TargetMs = -1;
    size_t BoxesAtTarget = 0;
    int LiveAtTarget = -1;
    int MessagesAfter = 0;  // dispatched after the target, the key excluded
    MSG FirstAfter{};       // the first of them, and when it came
    int64_t FirstMsAfter = -1;
    // The first colour tick after the target that found the colours cycling: whether it came
    // and how the whole screen differed from its wheel colour.
    bool Recovered = false;
    std::string RecoveryDiff;
    // The band after the target and every later scroll tick of the phrase, against the model.
    std::string BandDiff;

private:
    bool IsTarget(const MSG& msg, const TState& now) {
        if (msg.message == WM_PAINT) return Event == TEvent::FirstPaint && Prev.FirstPaint;
        if (msg.message != WM_TIMER) return false;
        switch (Event) {
            case TEvent::FirstPaint:
                return false;
            case TEvent::ColourTick:
                return msg.wParam == 1 && !Prev.TextActive;
            case TEvent::PhraseStart:
                return msg.wParam == 2 && !Prev.TextActive && now.TextActive;
            case TEvent::ScrollTick:
                return msg.wParam == 3 && ScrollTicks == ScrollTickNumber;
            case TEvent::PhraseEnd:
                return msg.wParam == 3 && Prev.TextActive && !now.TextActive;
            case TEvent::ColourTickInPhrase:
                return msg.wParam == 1 && Prev.TextActive;
        }
        return false;
    }

    void Observe(const MSG& msg, SorvelWindow& w) {
        ++Seq;
        if (!w.GetHandle()) return;  // the key closed the window
        const TCounts created = CreationsNow();
        const TState now = Read(w, Program.Display);
        if (msg.message == WM_TIMER && msg.wParam == 3) ++ScrollTicks;
        const bool target = Fault ? Seq == TargetSeq : TargetSeq < 0 && IsTarget(msg, now);
        if (target) {
            TargetSeq = Seq;
            for (size_t k = 0; k < Created.size(); ++k) Created[k] = created[k] - Baseline[k];
            Before = Prev;
            After = now;
            TargetMs = Program.Display.Clock().NowMs();
            BoxesAtTarget = Program.Display.Boxes().size();
            LiveAtTarget = gdi::LiveObjects();
        } else if (TargetSeq >= 0 && Seq > TargetSeq) {
            if (MessagesAfter++ == 0) {
                FirstAfter = msg;
                FirstMsAfter = Program.Display.Clock().NowMs();
            }
            if (!Recovered && msg.message == WM_TIMER && msg.wParam == 1 && !now.TextActive) {
                Recovered = true;
                RecoveryDiff =
                    FirstPixelNot(*Program.Display.Screen(), RECT{0, 0, ScreenW, ScreenH},
                                  PackColor(w.Wheel[w.WheelIndex]));
            }
        }
        if (Band && BandDiff.empty() && TargetSeq >= 0 && Seq >= TargetSeq && now.TextActive &&
            msg.message == WM_TIMER && msg.wParam == 3) {
            BandDiff = Band->Compare(*Program.Display.Screen(), w.TextX + Band->Width, true);
        }

        const bool phraseStarted =
            msg.message == WM_TIMER && msg.wParam == 2 && !Prev.TextActive && now.TextActive;
        if (phraseStarted && Event == TEvent::ScrollTick)
            Band.emplace(w, PackColor(w.Wheel[w.WheelIndex]));
        // A colour tick that was already waiting when the phrase started.
        if (phraseStarted && Event == TEvent::ColourTickInPhrase)
            PostMessage(w.GetHandle(), WM_TIMER, 1, 0);
        if (Prev.TextActive && !now.TextActive) Band.reset();

        Prev = now;
        Baseline = CreationsNow();
        if (Fault && Seq + 1 == TargetSeq) gdi::FailNthCreation(Fault->Kind, Fault->N);
    }

    long Seq = -1;
    int ScrollTicks = 0;
    TState Prev;
    TCounts Baseline{};
    std::optional<TBandModel> Band;
};

struct TSweepCase {
    const char* Name;
    TEvent Event;
    TCounts Creations;  // DC, brush, font, region made by the event
};

void PrintTo(const TSweepCase& c, std::ostream* os) {
    *os << c.Name;
}

class FaultSweep : public testing::TestWithParam<TSweepCase> {};

TEST_P(FaultSweep, EveryCreationFailingShowsTheBoxAndLeavesTheStateOfTheFailedStep) {
    const TSweepCase& c = GetParam();
    TSweepRun clean(c.Event, std::nullopt, -1);
    ASSERT_EQ(clean.Run(), 0);
    ASSERT_GE(clean.TargetSeq, 0) << "the event never came";
    EXPECT_EQ(clean.Created, c.Creations) << "creations of DCs, brushes, fonts, regions";
    EXPECT_TRUE(clean.Program.Display.Boxes().empty());
    EXPECT_EQ(clean.BandDiff, "");

    std::vector<WheelEntry> wheel(2401);
    FillWheel(wheel.data(), 2401);
    for (gdi::Kind kind : Kinds) {
        for (long n = 1; n <= clean.Created[size_t(kind)]; ++n) {
            for (TMessageBoxResult answer : {TMessageBoxResult::Yes, TMessageBoxResult::No}) {
                const bool yes = answer == TMessageBoxResult::Yes;
                SCOPED_TRACE(testing::Message() << KindName(kind) << " #" << n << " failing, "
                                                << (yes ? "Yes" : "No"));
                TSweepRun run(c.Event, TFault{kind, n, answer}, clean.TargetSeq);
                const int status = run.Run();

                const auto& boxes = run.Program.Display.Boxes();
                ASSERT_EQ(boxes.size(), 1u);
                EXPECT_EQ(boxes[0].Caption, "Unhandled Exception");
                EXPECT_EQ(boxes[0].Text, FailureText);
                EXPECT_EQ(boxes[0].Buttons, TMessageBoxButtons::YesNo);
                EXPECT_EQ(boxes[0].AtMs, clean.TargetMs) << "the failure came in the event";
                EXPECT_EQ(gdi::LiveObjects(), 0);
                EXPECT_EQ(CurrentApplication(), nullptr);
                if (!yes) {
                    EXPECT_EQ(status, -1);
                    EXPECT_FALSE(run.Program.Display.IsWindowOpen());
                    continue;
                }

                EXPECT_EQ(status, 0) << "the key ends the resumed program";
                EXPECT_EQ(run.BoxesAtTarget, 1u);
                EXPECT_EQ(run.LiveAtTarget, 0) << "the failed step left drawing objects alive";
                EXPECT_EQ(run.Before, clean.Before);
                EXPECT_EQ(run.After, AfterFailure(c.Event, run.Before, kind, n));
                EXPECT_EQ(run.BandDiff, "") << "the phrase goes on where the failure left it";

                const bool standsStill = c.Event == TEvent::PhraseStart && kind != gdi::Kind::DC;
                if (standsStill) {
                    // No timer runs and nothing is queued: the screen keeps the colour of
                    // the last colour tick until the key.
                    EXPECT_EQ(run.MessagesAfter, 0);
                    EXPECT_FALSE(run.Program.Display.Stalled());
                    EXPECT_EQ(
                        FirstPixelNot(*run.Program.Display.Screen(), RECT{0, 0, ScreenW, ScreenH},
                                      PackColor(wheel[size_t(run.After.WheelIndex)])),
                        "");
                    continue;
                }
                if (c.Event == TEvent::FirstPaint && kind == gdi::Kind::DC) {
                    // The window is still to be painted, so the paint comes again at once.
                    EXPECT_EQ(run.FirstAfter.message, UINT(WM_PAINT));
                    EXPECT_EQ(run.FirstMsAfter, 0);
                }
                EXPECT_TRUE(run.Recovered) << "no colour tick came after the failure";
                EXPECT_EQ(run.RecoveryDiff, "") << "the next colour tick left the screen wrong";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, FaultSweep,
    testing::Values(TSweepCase{"FirstPaint", TEvent::FirstPaint, {1, 1, 0, 1}},
                    TSweepCase{"ColourTick", TEvent::ColourTick, {1, 1, 0, 1}},
                    TSweepCase{"ScheduleTickStartingAPhrase", TEvent::PhraseStart, {1, 1, 1, 1}},
                    // update region, then one strip per advance ("all is fine": step 5)
                    TSweepCase{"ScrollTick", TEvent::ScrollTick, {1, 0, 1, 6}},
                    TSweepCase{"ScrollTickEndingThePhrase", TEvent::PhraseEnd, {1, 0, 1, 1}},
                    // colour step with the phrase cut out, then a scroll step
                    TSweepCase{
                        "ColourTickDuringAPhrase", TEvent::ColourTickInPhrase, {1, 1, 2, 8}}),
    [](const testing::TestParamInfo<TSweepCase>& i) { return std::string(i.param.Name); });

}  // namespace
