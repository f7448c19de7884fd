// The marquee: each phrase enters at the left edge, one pixel per advance, and leaves at the
// right edge. The oracle is the phrase rendered whole, once, the plain way; the screen after
// every event must be what follows from shifting the band and drawing one column per advance.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "animation/PhraseTable.h"
#include "tests/support/BandModel.h"
#include "tests/support/Harness.h"

namespace {

// One phrase start and the screen it crosses. The heights put each band wholly on the screen: tick
// 90 on 520 rows starts at 520 - 500 = 20 and its 250 rows end at 269.
struct Crossing {
    int Tick;
    int Width;
    int Height;
};

class MarqueeCrossing : public testing::TestWithParam<Crossing> {};

TEST_P(MarqueeCrossing, TheScreenAfterEveryEventIsTheShiftedBandOfThePhrase) {
    const Crossing& c = GetParam();
    TWindowFixture f(c.Width, c.Height);
    f.StartPhrase(c.Tick);
    ASSERT_TRUE(f.Window().TextActive);
    SorvelWindow& w = f.Window();
    // The background can be taken once, before the first scroll event, because the colour timer
    // stands still while a phrase crosses.
    const TBandModel oracle(w, PackColor(w.Wheel[w.WheelIndex]));
    ASSERT_GT(oracle.Width, 0);
    const int step = w.TextStep;
    // TextX runs from minus the phrase's width up to the screen's width, and a started event makes
    // its full step, so the division rounds up. A 400-pixel phrase on 170 columns at step 20 needs
    // (170 + 400 + 19) / 20 = 29 events.
    const int expectedEvents = (c.Width + oracle.Width + step - 1) / step;

    int events = 0;
    int advances = 0;
    while (w.TextActive) {
        // The event that finds the phrase past the right edge only ends it, so it must leave TextX
        // alone and is not counted.
        const int before = w.TextX;
        w.EvTimer(3);
        ASSERT_EQ(gdi::LiveObjects(), 0);
        if (!w.TextActive) {
            EXPECT_EQ(w.TextX, before) << "the phrase end makes no advance";
            break;
        }
        ++events;
        // Counted in pixels, not events, since the oracle places the phrase by one-pixel advances.
        advances += step;
        ASSERT_EQ(w.TextX, before + step) << "no test between the advances of one event";
        ASSERT_EQ(oracle.Compare(f.Screen(), advances), "") << "event " << events;
        ASSERT_LE(events, expectedEvents);
    }
    EXPECT_EQ(events, expectedEvents);
    // The last moving event can begin no further right than the last column, Width - 1, and then
    // adds one whole step. With 160 columns and step 7 that gives at most 166.
    EXPECT_LE(w.TextX, c.Width + step - 1);
    // The end of a phrase swaps the timers back: scrolling stops, and colours and schedule run
    // again.
    EXPECT_FALSE(f.TimerRunning(3));
    EXPECT_TRUE(f.TimerRunning(1));
    EXPECT_TRUE(f.TimerRunning(2));
}

INSTANTIATE_TEST_SUITE_P(Phrases, MarqueeCrossing,
                         testing::Values(Crossing{4, 300, 600}, Crossing{30, 160, 300},
                                         Crossing{50, 90, 560}, Crossing{90, 200, 520},
                                         Crossing{110, 240, 700}, Crossing{150, 130, 400},
                                         Crossing{170, 200, 640}, Crossing{171, 170, 400}),
                         [](const testing::TestParamInfo<Crossing>& i) {
                             return "Tick" + std::to_string(i.param.Tick);
                         });

TEST(Marquee, AnEventBeginningJustInsideTheRightEdgeMakesAllItsAdvances) {
    TWindowFixture f(400, 520);
    f.StartPhrase(90);  // "tout va bien", step 20
    ASSERT_TRUE(f.Window().TextActive);
    SorvelWindow& w = f.Window();
    w.EvTimer(3);
    // Only the model's width is used here, so the background colour passed to it does not matter.
    EXPECT_EQ(w.TextX, -TBandModel(w, 0).Width + 20) << "the first event always advances";
    // Column 399 is the last of 400, so this event still moves, to 419. The next one starts beyond
    // the edge and ends the phrase without moving it.
    w.TextX = 399;
    w.EvTimer(3);
    EXPECT_EQ(w.TextX, 419);
    EXPECT_TRUE(w.TextActive);
    EXPECT_TRUE(f.TimerRunning(3));
    w.EvTimer(3);
    EXPECT_EQ(w.TextX, 419);
    EXPECT_FALSE(w.TextActive);
    EXPECT_FALSE(f.TimerRunning(3));
    EXPECT_TRUE(f.TimerRunning(1));
    EXPECT_TRUE(f.TimerRunning(2));
}

TEST(Marquee, AScrollTickAfterThePhraseEndRunsTheEndAgainAndTheTimersCountAnew) {
    TWindowFixture f(100, 520);
    f.StartPhrase(90);
    ASSERT_TRUE(f.Window().TextActive);
    SorvelWindow& w = f.Window();
    // A TextX equal to the screen's width counts as crossed, so the next scroll event is the end.
    w.TextX = 100;
    f.Display.VirtualTime().AdvanceTo(10'000);
    w.EvTimer(3);
    ASSERT_FALSE(w.TextActive);
    // The nearest deadline is that of the colour timer, restarted at 10,000 with its 200 ms; the
    // schedule timer is due later, after 1000 ms.
    EXPECT_EQ(*f.App->Queue().Timers().NextDeadline(), 10'200);
    f.Display.VirtualTime().AdvanceTo(10'150);
    w.EvTimer(3);
    EXPECT_FALSE(w.TextActive);
    // Setting a running timer again restarts its period, so the colour tick due at 10,200 moves to
    // 10,150 + 200 = 10,350.
    EXPECT_EQ(*f.App->Queue().Timers().NextDeadline(), 10'350);
    EXPECT_EQ(w.TextX, 100);
}

TEST(Marquee, AColourTickDuringAPhraseRepaintsAroundItsRectangleThenScrolls) {
    TWindowFixture f(300, 600);
    f.StartPhrase(4);  // "all is fine", step 5
    ASSERT_TRUE(f.Window().TextActive);
    SorvelWindow& w = f.Window();
    const TBandModel oracle(w, 0);
    while (w.TextX < 40) w.EvTimer(3);
    // TextX is at least 40 here, so the phrase has left the edge, and x - step below stays within
    // its row.
    const int textX = w.TextX, textY = w.TextY, step = w.TextStep;
    std::vector<Pixel> before(f.Screen().Data(), f.Screen().Data() + 300 * 600);
    const int wheel = w.WheelIndex;

    w.EvTimer(1);

    EXPECT_EQ(w.WheelIndex, wheel + 1);
    EXPECT_EQ(w.TextX, textX + step) << "the colour tick went on as a scroll tick";
    const Pixel fresh = ToPixel(PackColor(w.Wheel[w.WheelIndex]));
    for (int y = 0; y < 600; ++y) {
        // Outside the band the tick must leave only the new colour. Inside it, the phrase's
        // rectangle is compared with the old pixels one step to the left, and the columns ahead of
        // it with the new colour. Columns behind it are not compared.
        const bool inBand = y >= textY && y < textY + oracle.Height;
        for (int x = 0; x < 300; ++x) {
            if (!inBand) {
                ASSERT_EQ(f.Screen().At(x, y), fresh) << x << "," << y;
            } else if (x >= textX + step && x < textX + oracle.Width + step) {
                // The phrase's rectangle kept what it showed, then moved with the band.
                ASSERT_EQ(f.Screen().At(x, y), before[size_t(y) * 300 + x - step]) << x << "," << y;
            } else if (x >= textX + oracle.Width + step) {
                ASSERT_EQ(f.Screen().At(x, y), fresh) << x << "," << y;
            }
        }
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(Marquee, ABandPartlyOffTheScreenIsClipped) {
    struct Case {
        const char* Name;
        int Height;
        int TextY;  // forced; -1 keeps the phrase's own
    };
    // The band is 50 rows high. On 480 rows it starts at -20 and loses its top 20 rows; forced to
    // 580 on 600 rows it loses the bottom 30; on 300 rows it spans -200 to -151 and nothing shows.
    for (const Case& c : {Case{"above the top", 480, -1}, Case{"below the bottom", 600, 580},
                          Case{"wholly above", 300, -1}}) {
        SCOPED_TRACE(c.Name);
        TWindowFixture f(120, c.Height);
        f.StartPhrase(50);  // "life is beautifull": TextY = height - 500
        ASSERT_TRUE(f.Window().TextActive);
        SorvelWindow& w = f.Window();
        // The forced row must be in place before the oracle is built from the window and before
        // the first scroll event.
        if (c.TextY >= 0) w.TextY = c.TextY;
        const TBandModel oracle(w, PackColor(w.Wheel[w.WheelIndex]));
        int advances = 0;
        while (w.TextActive) {
            w.EvTimer(3);
            if (w.TextActive) advances += w.TextStep;
            // This phrase moves one pixel per event, so every multiple of 37 is met exactly. The
            // closing event is compared as well, with the count unchanged.
            if (advances % 37 == 0 || !w.TextActive) {
                ASSERT_EQ(oracle.Compare(f.Screen(), advances), "");
            }
        }
    }
}

}  // namespace
