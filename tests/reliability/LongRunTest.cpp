// Long runs: many whole schedule cycles of the real program in virtual time, the state table
// checked after every event and the heap measured at the end of every cycle.
#include <gtest/gtest.h>

#include "tests/reliability/Allocation.h"
#include "tests/reliability/CycleRun.h"

namespace {

class LongRun : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LongRun, KeepsTheStateTableEveryEventAndTheHeapFlatFromTheSecondCycleOn) {
    const auto [width, height] = GetParam();
    const int cycles = LongRunCycles(width, height);
    TCycleRun run(width, height);
    const TCycleOutcome out = run.Run(cycles);

    EXPECT_EQ(out.FirstFault, "");
    EXPECT_EQ(out.Status, 0);
    EXPECT_FALSE(out.Stalled);
    EXPECT_EQ(out.Cycles, cycles);
    EXPECT_EQ(out.ScheduleEvents, 191 * cycles);
    EXPECT_EQ(out.PhraseStarts, 8 * cycles);
    EXPECT_EQ(out.PhraseEnds, 8 * cycles);
    EXPECT_EQ(out.Paints, 1) << "nothing asks for a paint after the first";
    // Colour and schedule ticks share an instant every second; nothing else piles up.
    EXPECT_LE(out.MostMessagesInOneMs, 2);
    ASSERT_EQ(out.HeapAtCycleEnd.size(), size_t(cycles));
    // The first cycle fills the font and glyph caches; from then on a cycle holds nothing
    // more when it ends than the one before it.
    for (int c = 2; c < cycles; ++c) {
        EXPECT_EQ(out.HeapAtCycleEnd[size_t(c)], out.HeapAtCycleEnd[1])
            << "heap after cycle " << c + 1 << " against cycle 2";
    }
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, LongRun,
                         testing::Values(std::pair{1920, 1080}, std::pair{640, 480},
                                         std::pair{3840, 2160}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& i) {
                             return std::to_string(i.param.first) + "x" +
                                    std::to_string(i.param.second);
                         });

}  // namespace
