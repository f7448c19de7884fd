// The display of a run that reached no windowing system.
#include <gtest/gtest.h>

#include "platform/Except.h"
#include "platform/Process.h"
#include "platform/backends/OpenDisplay.h"
#include "platform/drawing/GdiObjects.h"
#include "shell/ProgramEntry.h"

namespace {

const std::string Reason = "Wayland: WAYLAND_DISPLAY is not set; X11: DISPLAY is not set";

// MakeNoDisplay writes its notice while the display is being made, so the capture must surround
// that call. The text goes to said, or is dropped when said is null, which keeps it out of the
// captures the tests start later.
std::unique_ptr<TDisplay> Made(std::string* said = nullptr) {
    testing::internal::CaptureStderr();
    std::unique_ptr<TDisplay> display = MakeNoDisplay(Reason);
    const std::string err = testing::internal::GetCapturedStderr();
    if (said) *said = err;
    return display;
}

TEST(NoDisplay, SaysOnceWhyNothingShowsAndWhatToDo) {
    std::string said;
    const auto display = Made(&said);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(said, "sorvel: no display: " + Reason +
                        "; start it inside an X11 or Wayland session, or set DISPLAY to a "
                        "running X server\n");
}

TEST(NoDisplay, HasNoScreenAndNoWindowCanBeOpened) {
    const auto display = Made();
    EXPECT_EQ(display->ScreenWidth(), 0);
    EXPECT_EQ(display->ScreenHeight(), 0);
    EXPECT_EQ(display->Screen(), nullptr);
    // The call has to end in a TXWindow. A normal return reaches ADD_FAILURE, and an exception of
    // another type leaves the test body and fails it.
    try {
        display->OpenWindow();
        ADD_FAILURE() << "OpenWindow did not throw";
    } catch (const TXWindow& x) {
        EXPECT_EQ(x.ResId(), TXWindow::IDS_WINDOWCREATEFAIL);
    }
    EXPECT_EQ(display->Screen(), nullptr);
    // No window was opened, so these calls have nothing to act on. They have no result to compare:
    // the test only needs them to return without throwing or crashing.
    display->CloseWindow();
    display->Present();
    display->SetCursor(nullptr);
}

TEST(NoDisplay, BoxesGoToStandardErrorAndAreAnsweredNoOrOk) {
    const auto display = Made();
    struct Case {
        TMessageBoxButtons Buttons;
        TMessageBoxResult Answer;
    };
    for (const Case& c : {Case{TMessageBoxButtons::YesNo, TMessageBoxResult::No},
                          Case{TMessageBoxButtons::Ok, TMessageBoxResult::Ok}}) {
        // Each case has its own capture, so the text of the first box cannot be counted for the
        // second. Nobody can answer here: YesNo yields No and Ok yields Ok.
        testing::internal::CaptureStderr();
        const TMessageBoxResult answer =
            display->MessageBox("Unhandled Exception", "it failed\nOK to Resume?", c.Buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Unhandled Exception\nit failed\nOK to Resume?\n(no message box could be "
                  "shown: " +
                      Reason + ")\n");
        EXPECT_EQ(answer, c.Answer);
    }
}

TEST(NoDisplay, WaitsUntilTheDeadlineOnTheMonotonicClockAndClosesWithoutOne) {
    const auto display = Made();
    TClock& clock = display->Clock();
    const int64_t start = clock.NowMs();
    EXPECT_GT(start, 0) << "the monotonic clock, not a virtual one starting at 0";
    const int64_t deadline = start + 25;
    EXPECT_FALSE(display->WaitEvent(deadline));
    EXPECT_GE(clock.NowMs(), deadline);
    EXPECT_FALSE(display->WaitEvent(start - 100)) << "a deadline past";
    // With no deadline and no source of events this wait could never end, so it gives a Close at
    // once and a program's loop can finish.
    const auto close = display->WaitEvent(std::nullopt);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->What, TDisplayEvent::Kind::Close);
}

// The whole program on it: the window cannot open, the failure is written out and the run
// ends with -1, as on a display whose window fails.
TEST(NoDisplay, TheProgramOnItEndsWithMinusOneAndTheFailureOnStandardError) {
    std::string said;
    const auto display = Made(&said);
    // SetCurrentDisplay gets a plain pointer while display keeps ownership, so the pointer is set
    // back to null before display is destroyed at the end of the test.
    SetCurrentDisplay(display.get());
    testing::internal::CaptureStderr();
    const int status = RunProgram();
    const std::string err = testing::internal::GetCapturedStderr();
    SetCurrentDisplay(nullptr);
    EXPECT_EQ(status, -1);
    const std::string box =
        "Unhandled Exception\nException #32747 (Could not load description string; "
        "<owl/except.rc> not bound?).\n(no message box could be shown: " +
        Reason + ")\n";
    // The capture holds the same box twice in a row, with nothing before, between or after.
    EXPECT_EQ(err, box + box)
        << "the same two boxes any display is asked for when the window cannot open";
    EXPECT_EQ(CurrentApplication(), nullptr);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

}  // namespace
