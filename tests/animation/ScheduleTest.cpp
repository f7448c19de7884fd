// The phrase schedule: which phrase starts when, with what font and placement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "animation/PhraseTable.h"
#include "tests/support/Harness.h"

namespace {

// What the marquee does when a phrase has crossed, so that the schedule can go on.
void EndPhraseAsTheMarqueeWould(TWindowFixture& f) {
    // Does by hand what the last scroll event does to the flag and the timers, without running the
    // crossing. TextX and the other phrase fields stay as the start left them.
    SorvelWindow& w = f.Window();
    w.TextActive = false;
    KillTimer(w.GetHandle(), 3);
    SetTimer(w.GetHandle(), 1, 200, nullptr);
    SetTimer(w.GetHandle(), 2, 1000, nullptr);
}

class PhraseRow : public testing::TestWithParam<Phrase> {};

TEST_P(PhraseRow, StartsAtItsTickWithItsFieldsAndStopsTheColours) {
    const Phrase& row = GetParam();
    TWindowFixture f(800, 700);
    f.FirstPaint();
    // Seven ticks bring the wheel to entry 7, which is no longer red, so a fill with the current
    // colour differs from the red of the first paint.
    for (int i = 0; i < 7; ++i) f.Window().EvTimer(1);
    SorvelWindow& w = f.Window();
    // Setting the position directly saves running the schedule up to the row's tick.
    w.ScheduleTick = row.Tick;
    const COLORREF colour = PackColor(w.Wheel[w.WheelIndex]);
    const int wheelIndex = w.WheelIndex;

    w.EvTimer(2);

    EXPECT_EQ(std::string(w.Text), row.Text);
    // The offset counts up from the bottom edge: an offset of 400 on this screen of 700 rows puts
    // the top of the band at row 300.
    EXPECT_EQ(w.TextY, 700 - row.BottomOffset);
    EXPECT_EQ(w.TextFont.lfHeight, row.Height);
    EXPECT_EQ(w.TextFont.lfItalic, row.Italic);
    EXPECT_EQ(std::string(w.TextFont.lfFaceName), row.Face);
    EXPECT_EQ(w.TextFont.lfWidth, 0);
    EXPECT_EQ(w.TextStep, row.Step);
    // The position moves on even when a phrase starts, so the same phrase is not found again on
    // the next schedule tick.
    EXPECT_EQ(w.ScheduleTick, row.Tick + 1);
    EXPECT_TRUE(w.TextActive);
    EXPECT_EQ(w.WheelIndex, wheelIndex);
    const int width = PhraseSize(w).cx;
    EXPECT_GT(width, 0);
    // The phrase begins just out of sight, with its right end at the left edge of the screen.
    EXPECT_EQ(w.TextX, -width);
    // While a phrase crosses, only the scroll timer runs; the colours and the schedule wait until
    // it has ended.
    EXPECT_FALSE(f.TimerRunning(1));
    EXPECT_FALSE(f.TimerRunning(2));
    EXPECT_TRUE(f.TimerRunning(3));
    EXPECT_EQ(*f.App->Queue().Timers().Period(w.GetHandle(), 3), 10u)
        << "a 1 ms request ticks at the 10 ms floor";
    EXPECT_EQ(FirstPixelNot(f.Screen(), RECT{0, 0, 800, 700}, colour), "")
        << "the phrase start fills the screen with the current colour";
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PhraseRow, testing::ValuesIn(PhraseTable),
                         [](const testing::TestParamInfo<Phrase>& i) {
                             return "Tick" + std::to_string(i.param.Tick);
                         });

TEST(Schedule, ATickWithoutAPhraseEmptiesTextAndChangesNothingElse) {
    TWindowFixture f(64, 48);
    f.FirstPaint();
    SorvelWindow& w = f.Window();
    // A phrase has crossed before: its fields stay as they were.
    w.ScheduleTick = 90;
    // Position 90 starts a phrase and leaves the schedule at 91, which has none; that empty
    // position is what the second schedule tick looks up.
    w.EvTimer(2);
    EndPhraseAsTheMarqueeWould(f);
    f.Window().EvTimer(1);
    // Taken after the phrase has ended and a colour tick has passed, so that any later difference
    // comes from the empty schedule tick alone.
    const LOGFONT font = w.TextFont;
    const int textX = w.TextX, textY = w.TextY, step = w.TextStep, wheel = w.WheelIndex;
    std::vector<Pixel> before(f.Screen().Data(), f.Screen().Data() + 64 * 48);

    w.EvTimer(2);

    EXPECT_EQ(w.Text[0], '\0');
    EXPECT_EQ(w.ScheduleTick, 92);
    // The font is compared byte for byte, so even what lies behind the end of the face name must
    // stay.
    EXPECT_EQ(std::memcmp(&font, &w.TextFont, sizeof font), 0);
    EXPECT_EQ(w.TextX, textX);
    EXPECT_EQ(w.TextY, textY);
    EXPECT_EQ(w.TextStep, step);
    EXPECT_EQ(w.WheelIndex, wheel);
    EXPECT_FALSE(w.TextActive);
    EXPECT_TRUE(f.TimerRunning(1));
    EXPECT_TRUE(f.TimerRunning(2));
    EXPECT_FALSE(f.TimerRunning(3));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), f.Screen().Data())) << "nothing drawn";
}

TEST(Schedule, Tick190IsLookedUpAndThenWrapsToZero) {
    TWindowFixture f(32, 32);
    f.FirstPaint();
    // Position 190 is the last of the cycle: it is still looked up, and then the schedule goes to
    // 0 instead of 191.
    f.Window().ScheduleTick = 190;
    f.Window().EvTimer(2);
    EXPECT_EQ(f.Window().ScheduleTick, 0);
    EXPECT_FALSE(f.Window().TextActive);
}

TEST(Schedule, AnUprightPhraseAfterAnItalicOneIsUpright) {
    TWindowFixture f(640, 700);
    f.FirstPaint();
    // Position 150 is italic and 170 upright. The window keeps one font between phrases, so a
    // start that only ever set the italic flag, and never cleared it, would leave the second
    // phrase slanted.
    f.Window().ScheduleTick = 150;
    f.Window().EvTimer(2);
    ASSERT_EQ(f.Window().TextFont.lfItalic, 1);
    EndPhraseAsTheMarqueeWould(f);
    f.Window().ScheduleTick = 170;
    f.Window().EvTimer(2);
    EXPECT_EQ(std::string(f.Window().Text), "every cloud has a silver lining");
    EXPECT_EQ(f.Window().TextFont.lfItalic, 0);
}

TEST(Schedule, OnALowScreenThePhraseStartsAboveTheTopEdge) {
    TWindowFixture f(640, 480);
    f.FirstPaint();
    f.Window().ScheduleTick = 170;
    f.Window().EvTimer(2);
    // The phrase lies 600 rows above the bottom edge, so on 480 rows it starts at 480 - 600 =
    // -120. The value stays negative and is not clamped to 0.
    EXPECT_EQ(f.Window().TextY, -120);
}

TEST(Schedule, AWholeCycleFindsTheEightPhrasesInOrderAndNothingElse) {
    TWindowFixture f(320, 700);
    f.FirstPaint();
    std::vector<std::pair<int, std::string>> started;
    // From position 0, 191 ticks look up every position once and bring the schedule back to 0.
    for (int event = 0; event < 191; ++event) {
        const int tick = f.Window().ScheduleTick;
        f.Window().EvTimer(2);
        if (f.Window().TextActive) {
            started.emplace_back(tick, f.Window().Text);
            // The flag must be cleared before the next tick; otherwise it would still be set at an
            // empty position, which would then count as a start.
            EndPhraseAsTheMarqueeWould(f);
        } else {
            EXPECT_EQ(f.Window().Text[0], '\0') << "tick " << tick;
        }
    }
    EXPECT_EQ(f.Window().ScheduleTick, 0);
    std::vector<std::pair<int, std::string>> expected;
    for (const Phrase& p : PhraseTable) expected.emplace_back(p.Tick, std::string(p.Text));
    EXPECT_EQ(started, expected);
}

TEST(Schedule, TheFirstPhraseStartsOnTheFifthScheduleEvent) {
    TProgramRun run(400, 500);
    int scheduleEvents = 0;
    int startedOn = 0;
    int64_t startedAt = 0;
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        if (msg.message != WM_TIMER || msg.wParam != 2) return;
        ++scheduleEvents;
        // Only the first start is recorded.
        if (w.TextActive && !startedOn) {
            startedOn = scheduleEvents;
            startedAt = run.Display.Clock().NowMs();
            EXPECT_EQ(std::string(w.Text), "all is fine");
        }
    });
    // The key ends the run 100 ms after the expected start, before another schedule tick could
    // come.
    run.Display.KeyAt(5100, 'K');
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(startedOn, 5);
    // The first tick comes after one second and looks up position 0, so position 4 is reached on
    // the fifth tick, at 5 x 1000 ms.
    EXPECT_EQ(startedAt, 5000);
}

}  // namespace
