// The animation window while the colours cycle: first paint, colour ticks, keys.
#include <gtest/gtest.h>

#include <vector>

#include "animation/Wheel.h"
#include "tests/support/Harness.h"

namespace {

// A COLORREF keeps red in its lowest byte, so 0x000000FF is pure red.
constexpr COLORREF Red = 0x000000FF;

// The table comes from the same FillWheel that WheelTest checks value by value, so the tests here
// can limit themselves to which entry is on the screen and when.
std::vector<WheelEntry> ReferenceWheel() {
    std::vector<WheelEntry> wheel(2401);
    FillWheel(wheel.data(), 2401);
    return wheel;
}

RECT WholeScreen(const TSurface& s) {
    return RECT{0, 0, s.Width(), s.Height()};
}

TEST(ColourCycling, ConstructionSetsTheStateOfTheTable) {
    TWindowFixture f(320, 200);
    const SorvelWindow& w = f.Window();
    EXPECT_EQ(w.ScreenWidth, 320);
    EXPECT_EQ(w.ScreenHeight, 200);
    // The client area is larger than the screen, here by 10 across and 20 down: 320 + 10 = 330 and
    // 200 + 20 = 220.
    EXPECT_EQ(w.ClientWidth, 330);
    EXPECT_EQ(w.ClientHeight, 220);
    EXPECT_EQ(w.Attr.Style, 0x51400000u);
    EXPECT_EQ(w.Attr.W, 330);
    EXPECT_EQ(w.Attr.H, 220);
    EXPECT_EQ(w.ColorInterval, 200);
    EXPECT_EQ(w.ScheduleInterval, 1000);
    EXPECT_EQ(w.ScrollInterval, 1);
    EXPECT_EQ(w.ScheduleTick, 0);
    // The end is the last position that is still looked up, so a cycle has 191 positions, 0 to
    // 190.
    EXPECT_EQ(w.ScheduleEnd, 190);
    EXPECT_EQ(w.TextStep, 100);
    EXPECT_EQ(w.TextY, 100);
    EXPECT_EQ(w.WheelSize, 2401);
    EXPECT_EQ(w.WheelIndex, 0);
    EXPECT_TRUE(w.FirstPaint);
    EXPECT_FALSE(w.TextActive);
    // The tests pass these ids to EvTimer as bare numbers: 1 steps the colours, 2 the schedule and
    // 3 the scrolling phrase.
    EXPECT_EQ(w.ColorTimer, 1);
    EXPECT_EQ(w.ScheduleTimer, 2);
    EXPECT_EQ(w.ScrollTimer, 3);
    EXPECT_EQ(w.TextFont.lfHeight, 72);
    EXPECT_EQ(w.TextFont.lfWidth, 0);
    EXPECT_EQ(w.TextFont.lfItalic, 0);
    EXPECT_EQ(w.TextFont.lfFaceName[0], '\0');
    // Construction leaves the timers stopped; the first paint starts them.
    EXPECT_FALSE(f.TimerRunning(1));
    EXPECT_FALSE(f.TimerRunning(2));
}

TEST(ColourCycling, FirstPaintFillsRedStartsBothTimersAndHidesThePointer) {
    TWindowFixture f(64, 48);
    f.FirstPaint();
    EXPECT_EQ(FirstPixelNot(f.Screen(), WholeScreen(f.Screen()), Red), "");
    EXPECT_TRUE(f.TimerRunning(1));
    EXPECT_TRUE(f.TimerRunning(2));
    EXPECT_EQ(*f.App->Queue().Timers().Period(f.Window().GetHandle(), 1), 200u);
    EXPECT_EQ(*f.App->Queue().Timers().Period(f.Window().GetHandle(), 2), 1000u);
    // The pointer is hidden by a current cursor whose pixels are all transparent, so there must be
    // a cursor before its pixels can be checked.
    ASSERT_NE(f.Display.CurrentCursor(), nullptr);
    for (uint8_t p : f.Display.CurrentCursor()->Pixels) EXPECT_EQ(p, TCursorShape::Transparent);
    EXPECT_FALSE(f.Window().FirstPaint);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(ColourCycling, TheNthColourTickShowsWheelEntryNOverTheWholeScreen) {
    TWindowFixture f(37, 23);
    f.FirstPaint();
    const std::vector<WheelEntry> wheel = ReferenceWheel();
    // Two full turns and a little: every tick checked over every pixel, the seam included.
    for (int n = 1; n <= 2 * 2401 + 10; ++n) {
        f.Window().EvTimer(1);
        // The first paint leaves the index at 0 and a tick moves it before filling, so tick 1
        // shows entry 1 and tick 2401 is the first to show entry 0.
        const int index = n % 2401;
        ASSERT_EQ(f.Window().WheelIndex, index);
        ASSERT_EQ(FirstPixelNot(f.Screen(), WholeScreen(f.Screen()), PackColor(wheel[index])), "")
            << "after colour tick " << n;
        ASSERT_EQ(gdi::LiveObjects(), 0) << "after colour tick " << n;
    }
}

TEST(ColourCycling, RedStandsForFiveTicksAtTheSeam) {
    TWindowFixture f(8, 8);
    f.FirstPaint();
    // This makes 2399 ticks and stops at entry 2399, the last one before the reds. The seven ticks
    // that follow pass entries 2400, 0, 1, 2, 3, 4 and 5.
    for (int n = 1; n < 2400; ++n) f.Window().EvTimer(1);
    std::vector<int> redTicks;
    for (int n = 2400; n <= 2406; ++n) {
        f.Window().EvTimer(1);
        if (f.Screen().ColorAt(3, 3) == Red) redTicks.push_back(f.Window().WheelIndex);
    }
    EXPECT_EQ(redTicks, (std::vector<int>{2400, 0, 1, 2, 3}));
}

TEST(ColourCycling, AnUnknownTimerIdDrawsNothing) {
    TWindowFixture f(16, 16);
    f.FirstPaint();
    f.Window().EvTimer(1);
    const COLORREF before = f.Screen().ColorAt(0, 0);
    // The creation count only grows, so the test compares it with its value before the four calls.
    const long dcs = gdi::Creations(gdi::Kind::DC);
    for (UINT id : {0u, 4u, 77u, 0xFFFFFFFFu}) f.Window().EvTimer(id);
    EXPECT_EQ(FirstPixelNot(f.Screen(), WholeScreen(f.Screen()), before), "");
    EXPECT_EQ(f.Window().WheelIndex, 1);
    EXPECT_EQ(gdi::Creations(gdi::Kind::DC), dcs + 4) << "each tick acquires the screen DC";
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(ColourCycling, APaintAfterTheFirstFillsOnlyTheRepaintedPartRed) {
    TWindowFixture f(40, 30);
    f.FirstPaint();
    // Entry 900 lies between yellow (800) and green (1050), so the wheel's colour can be told from
    // the red of a paint.
    for (int n = 0; n < 900; ++n) f.Window().EvTimer(1);
    const COLORREF wheelColour = f.Screen().ColorAt(0, 0);
    ASSERT_NE(wheelColour, Red);
    // The right and bottom edges of a RECT are exclusive: this repaints columns 5 to 14 and rows 6
    // to 15.
    f.Window().InvalidateRect(RECT{5, 6, 15, 16});
    f.Window().HandleMessage(WM_PAINT);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 15 && y >= 6 && y < 16;
            ASSERT_EQ(f.Screen().ColorAt(x, y), inside ? Red : wheelColour) << x << "," << y;
        }
    EXPECT_EQ(f.Window().WheelIndex, 900) << "a paint does not move the wheel";
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(ColourCycling, TicksFollowTheirPeriodsInVirtualTime) {
    TProgramRun run(32, 24);
    std::vector<std::pair<int64_t, int>> colourTicks;
    // The callback sees the window after the message was handled, which is why the first colour
    // tick is recorded with index 1.
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        if (msg.message == WM_TIMER && msg.wParam == 1)
            colourTicks.emplace_back(run.Display.Clock().NowMs(), w.WheelIndex);
        ASSERT_EQ(gdi::LiveObjects(), 0);
    });
    // The key ends the run between two colour ticks: the last one falls at 3400 ms, the 17th of
    // 200 ms each, and the next would come at 3600.
    run.Display.KeyAt(3500, 'Q');
    EXPECT_EQ(run.Run(), 0);
    ASSERT_GE(colourTicks.size(), 5u);
    // The first phrase starts on the fifth schedule tick (4 s): up to then a tick every 200 ms.
    for (size_t i = 0; i < colourTicks.size(); ++i) {
        EXPECT_EQ(colourTicks[i].first, int64_t(200 * (i + 1)));
        EXPECT_EQ(colourTicks[i].second, int(i + 1));
    }
    EXPECT_EQ(colourTicks.size(), 17u);
}

}  // namespace
