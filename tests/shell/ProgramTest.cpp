// The whole program on the headless display: start-up, the ways it ends, failure boxes.
#include <gtest/gtest.h>

#include "animation/Wheel.h"
#include "shell/SorvelApp.h"
#include "tests/support/Harness.h"

namespace {

// Starts the program on a headless display with scripted keys, close requests and failures, then
// checks its exit status, message boxes and what is left behind. Keys, probes and injected
// failures are set up before Run, which plays them back at their virtual times; probes and message
// callbacks look at the live window, and the display can still be read after Run returns. Colour
// ticks come every 200 ms, so the expected wheel index follows from the time of a probe or key.
const std::string GdiFailure =
    "Exception #32739 (Could not load description string; <owl/except.rc> not bound?).";
// Both start-up boxes carry this text alone; the question about resuming is added only when a tick
// fails.
const std::string WindowFailure =
    "Exception #32747 (Could not load description string; <owl/except.rc> not bound?).";

// Two probes bracket the first paint: at 0 ms the windows exist but are unpainted, at 1 ms the
// paint is done, with the colour and schedule timers running and the cursor changed.
TEST(Program, StartsWithTheFrameAndWindowAttributesAndEndsOnAKeyWithZero) {
    TProgramRun run(200, 100);
    // A failed ASSERT in the probe returns from the lambda only, and a probe that never ran would
    // fail nothing, so this flag proves that the probe reached its end.
    bool checked = false;
    run.Display.ProbeAt(0, [&] {
        TFrameWindow* frame = CurrentApplication()->GetMainWindow();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->Attr.X, -3);
        EXPECT_EQ(frame->Attr.Y, -9);
        EXPECT_EQ(frame->Attr.Style, 0x10400000u);
        EXPECT_TRUE(frame->Attr.ExStyle & WS_EX_APPWINDOW);
        EXPECT_EQ(frame->Title, "");
        SorvelWindow* w = TProgramRun::Animation();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetParent(), frame);
        EXPECT_EQ(w->Attr.Style, 0x51400000u);
        EXPECT_EQ(w->Attr.Id, 0);
        EXPECT_EQ(frame->Attr.W, w->Attr.W) << "the frame shrinks to its client";
        EXPECT_EQ(frame->Attr.H, w->Attr.H);
        EXPECT_EQ(GetFocus(), w->GetHandle()) << "the frame passes the focus to its client";
        EXPECT_TRUE(w->FirstPaint) << "nothing is painted before the loop runs";
        EXPECT_EQ(run.Display.CursorChanges(), 0);
        checked = true;
    });
    run.Display.ProbeAt(1, [&] {
        SorvelWindow* w = TProgramRun::Animation();
        EXPECT_FALSE(w->FirstPaint);
        EXPECT_TRUE(TProgramRun::TimerRunning(*w, 1));
        EXPECT_TRUE(TProgramRun::TimerRunning(*w, 2));
        EXPECT_NE(run.Display.CurrentCursor(), nullptr);
        // The last pixel of the 200 by 100 screen shows that the paint reaches the far corner.
        EXPECT_EQ(run.Display.Screen()->ColorAt(199, 99), 0x000000FFu);
    });
    bool timersStoppedAtKey = false;
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        if (msg.message == WM_KEYDOWN) {
            // The window object outlives its handle here: the key has already been handled, so the
            // handle is null and the three timers are gone while the object can still be read.
            timersStoppedAtKey = !TProgramRun::TimerRunning(w, 1) &&
                                 !TProgramRun::TimerRunning(w, 2) &&
                                 !TProgramRun::TimerRunning(w, 3) && !w.GetHandle();
        }
    });
    run.Display.KeyAt(2500, 'X');
    EXPECT_EQ(run.Run(), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(timersStoppedAtKey);
    EXPECT_TRUE(run.Display.Boxes().empty());
    EXPECT_FALSE(run.Display.IsWindowOpen());
    EXPECT_FALSE(run.Display.Stalled());
    EXPECT_EQ(CurrentApplication(), nullptr) << "OwlMain destroyed the application";
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

TEST(Program, AKeyBeforeTheFirstPaintEndsItWithZeroAndThePointerNeverHides) {
    TProgramRun run(64, 48);
    // The key is due at the same instant as the first paint and is taken before it, so the run
    // ends with the screen and cursor untouched.
    run.Display.KeyAt(0, VK_MENU + 1);
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(run.Display.CursorChanges(), 0);
    EXPECT_EQ(run.Display.Screen()->ColorAt(0, 0), 0u) << "nothing was painted";
    EXPECT_TRUE(run.Display.Boxes().empty());
}

TEST(Program, ACloseRequestEndsItWithZero) {
    TProgramRun run(64, 48);
    run.Display.CloseAt(1700);
    int keys = 0;
    // Counting key messages shows that the close request ends the run by itself and is not turned
    // into a key press.
    run.OnEachMessage([&](const MSG& msg, SorvelWindow&) { keys += msg.message == WM_KEYDOWN; });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(run.Display.Clock().NowMs(), 1700);
    EXPECT_FALSE(run.Display.Stalled());
}

TEST(Program, AltKeysAndF10DoNotEndIt) {
    TProgramRun run(64, 48);
    run.Display.KeyAt(300, 'A', true);
    run.Display.KeyAt(400, VK_F10);
    run.Display.KeyAt(500, VK_F10, true);
    int wheelAt900 = -1;
    run.Display.ProbeAt(900, [&] { wheelAt900 = TProgramRun::Animation()->WheelIndex; });
    run.Display.KeyAt(1300, 'B');
    EXPECT_EQ(run.Run(), 0);
    // Colour ticks at 200, 400, 600 and 800 ms make four steps by 900 ms, so none was lost to the
    // system keys at 300, 400 and 500 ms.
    EXPECT_EQ(wheelAt900, 4) << "the colours went on after the system keys";
    EXPECT_EQ(run.Display.Clock().NowMs(), 1300);
}

TEST(Program, AHeldKeyEndsItOnceAndItsRepeatsGoNowhere) {
    TProgramRun run(64, 48);
    // Ten key-downs one millisecond apart, from 1000 to 1009, stand for a key held down.
    for (int64_t t = 1000; t < 1010; ++t) run.Display.KeyAt(t, 'K');
    // Every key message the loop takes, and what stood right after the first one.
    HWND animation = nullptr;
    int keyMessages = 0;
    int keysToTheAnimation = 0;
    int timerMessagesAfterThePress = 0;
    int64_t pressHandledAt = -1;
    bool windowGoneAtThePress = false;
    bool noTimerLeftAtThePress = false;
    // The hook has to be set from a probe, because the application object exists only while Run is
    // under way. The handle is saved now since the window no longer has it once the press is
    // handled.
    run.Display.ProbeAt(0, [&] {
        animation = TProgramRun::Animation()->GetHandle();
        CurrentApplication()->AfterDispatch = [&](const MSG& msg) {
            if (msg.message == WM_TIMER && keyMessages > 0) ++timerMessagesAfterThePress;
            if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return;
            keysToTheAnimation += msg.hwnd == animation;
            // Only the first key message goes on to record the state; later ones are just counted.
            if (keyMessages++ > 0) return;
            pressHandledAt = run.Display.Clock().NowMs();
            // Both sides must have let go: the window object has no handle, and the queue no
            // longer finds a window under the saved one.
            windowGoneAtThePress = !TProgramRun::Animation()->GetHandle() &&
                                   !CurrentApplication()->Queue().Window(animation);
            noTimerLeftAtThePress = !CurrentApplication()->Queue().Timers().NextDeadline();
        };
    });
    bool runningAfterThePress = false;
    // This probe can fire only if the loop is still waiting one millisecond after the press.
    run.Display.ProbeAt(1001, [&] { runningAfterThePress = true; });

    EXPECT_EQ(run.Run(), 0);
    EXPECT_EQ(keyMessages, 1) << "the repeats reached the program";
    EXPECT_EQ(keysToTheAnimation, 1) << "the press went to the animation window";
    EXPECT_EQ(pressHandledAt, 1000);
    EXPECT_TRUE(windowGoneAtThePress) << "the press closed the animation window";
    EXPECT_TRUE(noTimerLeftAtThePress) << "the press stopped every timer";
    EXPECT_EQ(timerMessagesAfterThePress, 0);
    EXPECT_FALSE(runningAfterThePress) << "the program still waited for input after the press";
    EXPECT_EQ(run.Display.Clock().NowMs(), 1000) << "the program ended at the press";
    EXPECT_FALSE(run.Display.IsWindowOpen());
    EXPECT_FALSE(run.Display.Stalled()) << "the program ended on its own, not for lack of input";
    EXPECT_TRUE(run.Display.Boxes().empty());
}

TEST(Program, CommandLineArgumentsAreIgnored) {
    TProgramRun run(64, 48);
    run.Display.KeyAt(700, 'K');
    // Writable arrays are used because argv takes char pointers, to which string literals do not
    // convert; the list ends with a null pointer as it does for main.
    char a0[] = "sorvel", a1[] = "--help", a2[] = "-x";
    char* argv[] = {a0, a1, a2, nullptr};
    EXPECT_EQ(OwlStart(3, argv), 0);
    EXPECT_TRUE(run.Display.Boxes().empty());
}

// One failing creation and the answer given to its box. Status is the expected exit code: 0 when
// Yes lets the run reach the later key, -1 when No ends it. Name becomes the test's name.
struct TickFailure {
    const char* Name;
    gdi::Kind Kind;
    TMessageBoxResult Answer;
    int Status;
};

class FailureInATick : public testing::TestWithParam<TickFailure> {};

TEST_P(FailureInATick, ShowsOneYesNoBoxAndGoesOnOrEndsWithMinusOne) {
    const TickFailure& c = GetParam();
    // The probe at 1300 ms falls between the ticks at 1200 and 1400, so the next creation of that
    // kind belongs to the tick at 1400.
    TProgramRun run(48, 32);
    // The colour tick at 1400 ms fails; the answer decides what follows.
    run.Display.ProbeAt(1300, [&] { gdi::FailNthCreation(c.Kind, 1); });
    run.Display.AnswerBoxes({c.Answer});
    // After the answer No the run is over before the probe at 2100 ms, so these two values are
    // compared only for Yes.
    int wheelAfter = -1;
    COLORREF screenAfter = 0;
    run.Display.ProbeAt(2100, [&] {
        wheelAfter = TProgramRun::Animation()->WheelIndex;
        screenAfter = run.Display.Screen()->ColorAt(47, 31);
    });
    run.Display.KeyAt(2150, 'Z');
    EXPECT_EQ(run.Run(), c.Status);
    ASSERT_EQ(run.Display.Boxes().size(), 1u);
    const auto& box = run.Display.Boxes()[0];
    EXPECT_EQ(box.Caption, "Unhandled Exception");
    EXPECT_EQ(box.Text, GdiFailure + "\nOK to Resume?");
    EXPECT_EQ(box.Buttons, TMessageBoxButtons::YesNo);
    EXPECT_EQ(box.AtMs, 1400);
    if (c.Answer == TMessageBoxResult::Yes) {
        // A failed brush or region leaves the index advanced and the next ticks carry on
        // from it; a failed DC stops the tick before the colour step.
        const int expected = c.Kind == gdi::Kind::DC ? 9 : 10;
        // Ten ticks fall due from 200 to 2000 ms. With a failed DC the one at 1400 does not count,
        // which leaves 9; with a failed brush or region it does, which leaves 10.
        EXPECT_EQ(wheelAfter, expected);
        // The wheel is filled afresh here, so the expected colour does not come from the window
        // under test.
        std::vector<WheelEntry> wheel(2401);
        FillWheel(wheel.data(), 2401);
        EXPECT_EQ(screenAfter, PackColor(wheel[expected]));
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureInATick,
    testing::Values(TickFailure{"DcYes", gdi::Kind::DC, TMessageBoxResult::Yes, 0},
                    TickFailure{"BrushYes", gdi::Kind::Brush, TMessageBoxResult::Yes, 0},
                    TickFailure{"RegionYes", gdi::Kind::Region, TMessageBoxResult::Yes, 0},
                    TickFailure{"DcNo", gdi::Kind::DC, TMessageBoxResult::No, -1},
                    TickFailure{"BrushNo", gdi::Kind::Brush, TMessageBoxResult::No, -1},
                    TickFailure{"RegionNo", gdi::Kind::Region, TMessageBoxResult::No, -1}),
    [](const testing::TestParamInfo<TickFailure>& i) { return std::string(i.param.Name); });

TEST(Program, AStartUpFailureShowsTwoOkBoxesAndGivesMinusOne) {
    struct Case {
        const char* Name;
        int Width, Height;
        bool FailOpen;
    };
    // The first case needs an injected failure; in the other two the size alone makes window
    // creation fail. All three must end in the same way.
    for (const Case& c :
         {Case{"window cannot open", 64, 48, true}, Case{"zero width", 0, 48, false},
          Case{"negative height", 64, -5, false}}) {
        SCOPED_TRACE(c.Name);
        // A new run for each case keeps the boxes of one from being counted in the next.
        TProgramRun run(c.Width, c.Height);
        if (c.FailOpen) run.Display.FailOpenWindow();
        EXPECT_EQ(run.Run(), -1);
        ASSERT_EQ(run.Display.Boxes().size(), 2u);
        for (const auto& box : run.Display.Boxes()) {
            EXPECT_EQ(box.Caption, "Unhandled Exception");
            EXPECT_EQ(box.Text, WindowFailure);
            EXPECT_EQ(box.Buttons, TMessageBoxButtons::Ok);
        }
        EXPECT_EQ(CurrentApplication(), nullptr);
        EXPECT_EQ(gdi::LiveObjects(), 0);
    }
}

TEST(Program, RunsOnScreensFromOnePixelToTheLargest) {
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {3, 7000}, {16384, 16384}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        TProgramRun run(w, h);
        // At 450 ms the ticks at 200 and 400 are done and the one at 600 is not, so the screen
        // must show wheel entry 2.
        run.Display.KeyAt(450, ' ');
        EXPECT_EQ(run.Run(), 0);
        std::vector<WheelEntry> wheel(2401);
        FillWheel(wheel.data(), 2401);
        const TSurface& s = *run.Display.Screen();
        // Opposite corners stand for the whole surface; on the 1 by 1 screen they are the same
        // pixel.
        EXPECT_EQ(s.ColorAt(0, 0), PackColor(wheel[2]));
        EXPECT_EQ(s.ColorAt(w - 1, h - 1), PackColor(wheel[2]));
    }
}

}  // namespace
