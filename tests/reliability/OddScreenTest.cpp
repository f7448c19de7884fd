// Odd screens: from one pixel to 8K, a whole schedule cycle runs; every band that lies partly
// or wholly off the screen is clipped to it, and the rest of the screen keeps its colour.
// The sanitizer build shows that no drawing writes outside the screen's pixels.
#include <gtest/gtest.h>

#include "tests/reliability/CycleRun.h"

namespace {

struct TOddScreen {
    int Width;
    int Height;
    // Where the eight bands lie on this screen (TextY = height - offset, cell = lfHeight).
    int BandsOn;
    int BandsPartlyOff;
    int BandsWhollyOff;
};

void PrintTo(const TOddScreen& c, std::ostream* os) {
    *os << c.Width << "x" << c.Height;
}

class OddScreen : public testing::TestWithParam<TOddScreen> {};

TEST_P(OddScreen, RunsAWholeCycleWithEveryBandClippedToTheScreen) {
    const TOddScreen& c = GetParam();
    TCycleRun run(c.Width, c.Height);
    // The band after every scroll event on the smaller screens; on 8K at each phrase end.
    run.BandCheck = int64_t(c.Width) * c.Height <= 640 * 480
                        ? TCycleRun::TBandCheck::EveryScrollEvent
                        : TCycleRun::TBandCheck::AtPhraseEnd;
    const TCycleOutcome out = run.Run(1);

    EXPECT_EQ(out.FirstFault, "");
    EXPECT_EQ(out.Status, 0);
    EXPECT_FALSE(out.Stalled);
    EXPECT_EQ(out.ScheduleEvents, 191);
    EXPECT_EQ(out.PhraseEnds, 8);
    EXPECT_EQ(out.BandsOn, c.BandsOn);
    EXPECT_EQ(out.BandsPartlyOff, c.BandsPartlyOff);
    EXPECT_EQ(out.BandsWhollyOff, c.BandsWhollyOff);
    EXPECT_EQ(gdi::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OddScreen,
                         testing::Values(TOddScreen{1, 1, 0, 0, 8}, TOddScreen{2, 2, 0, 0, 8},
                                         TOddScreen{100, 50, 0, 1, 7},
                                         // narrower than the 20 advances of one event
                                         TOddScreen{3, 700, 8, 0, 0}, TOddScreen{640, 480, 4, 3, 1},
                                         TOddScreen{7680, 4320, 8, 0, 0}),
                         [](const testing::TestParamInfo<TOddScreen>& i) {
                             return std::to_string(i.param.Width) + "x" +
                                    std::to_string(i.param.Height);
                         });

}  // namespace
