// A whole schedule cycle of the real program in virtual time: 191 positions, eight crossings.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "animation/PhraseTable.h"
#include "tests/support/Harness.h"

namespace {

// Runs the program through one full schedule and inspects the animation window after each message
// for as long as it has a handle. A schedule tick that leaves TextActive set opens a crossing
// record, scroll ticks count into the newest record, and the one that clears TextActive closes it.
// The 191st schedule tick posts the key that ends the run, and the records are then compared with
// PhraseTable in order.
struct TCrossing {
    std::string Text;
    int Width = 0;
    int Step = 0;
    int EventsWithAdvances = 0;
    bool Ended = false;
};

class WholeCycle : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(WholeCycle, RunsEveryPositionAndEveryCrossingWithTheTimersOfItsState) {
    const auto [width, height] = GetParam();
    TProgramRun run(width, height);
    std::vector<TCrossing> crossings;
    int scheduleEvents = 0;
    bool sent = false;
    run.OnEachMessage([&](const MSG& msg, SorvelWindow& w) {
        if (!w.GetHandle()) return;
        // A failed ASSERT in here leaves only this callback; the run itself goes on.
        ASSERT_EQ(gdi::LiveObjects(), 0);
        ASSERT_GE(w.WheelIndex, 0);
        ASSERT_LT(w.WheelIndex, w.WheelSize);
        ASSERT_GE(w.ScheduleTick, 0);
        ASSERT_LE(w.ScheduleTick, 190);
        const bool colour = TProgramRun::TimerRunning(w, 1);
        const bool schedule = TProgramRun::TimerRunning(w, 2);
        const bool scroll = TProgramRun::TimerRunning(w, 3);
        // The schedule timer stands still while text crosses, so no second crossing can begin
        // before the first has ended.
        if (w.TextActive) {
            ASSERT_TRUE(!colour && !schedule && scroll);
        } else {
            ASSERT_TRUE(colour && schedule && !scroll) << "message " << msg.message;
        }
        if (msg.message != WM_TIMER) return;
        if (msg.wParam == 2) {
            ++scheduleEvents;
            if (w.TextActive) crossings.push_back(TCrossing{w.Text, PhraseSize(w).cx, w.TextStep});
            if (scheduleEvents == 191 && !sent) {
                EXPECT_EQ(w.ScheduleTick, 0);
                PostMessage(w.GetHandle(), WM_KEYDOWN, 'Q', 1);
                sent = true;
            }
        } else if (msg.wParam == 3) {
            ASSERT_FALSE(crossings.empty());
            if (w.TextActive)
                ++crossings.back().EventsWithAdvances;
            else
                crossings.back().Ended = true;
        }
    });
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.Display.Stalled());
    EXPECT_EQ(scheduleEvents, 191);
    ASSERT_EQ(crossings.size(), PhraseTable.size());
    for (size_t i = 0; i < crossings.size(); ++i) {
        const TCrossing& c = crossings[i];
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Text, PhraseTable[i].Text);
        EXPECT_TRUE(c.Ended);
        // The text travels the screen width plus its own width, rounded up to whole steps: width
        // 640, text 305 and step 20 give (945 + 19) / 20 = 48 events. The scroll event that ends
        // the crossing is not counted.
        EXPECT_EQ(c.EventsWithAdvances, (width + c.Width + c.Step - 1) / c.Step);
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, WholeCycle,
                         testing::Values(std::pair{1920, 1080}, std::pair{640, 480}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& i) {
                             return std::to_string(i.param.first) + "x" +
                                    std::to_string(i.param.second);
                         });

}  // namespace
