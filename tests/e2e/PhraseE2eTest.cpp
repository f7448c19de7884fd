// The first phrase of the schedule, "all is fine", crossing the screen of the built program on
// a private X server, read back from the server while it moves. A small screen keeps the
// crossing short; every wait is an upper bound for a hang, never a speed requirement.
#include <gtest/gtest.h>

#include <climits>
#include <optional>

#include "tests/e2e/SorvelOnX.h"

namespace {

using namespace e2e;

// "all is fine": its band starts 400 pixels above the bottom of the screen and is one
// character cell (110 pixels) high.
constexpr int PhraseBottomOffset = 400;
constexpr int PhraseCellHeight = 110;
// Up to the fifth schedule tick, then a crossing of a few hundred scroll events: generous for
// a slow or sanitized build.
constexpr auto CrossingLimit = std::chrono::milliseconds(120s);

// What a screenshot shows of a phrase moving in the rows [Top, Bottom).
struct TBandView {
    int BlackOutside = 0;        // black pixels outside the band: there must be none
    int FirstBlackOutside = -1;  // the row of the first of them
    int Left = INT_MAX;          // the leftmost and rightmost column with black in the band
    int Right = -1;
    std::optional<uint32_t> OutsideColour;  // the one colour outside the band, if it is one

    bool ShowsPhrase() const { return Right >= 0; }
};

TBandView ViewBand(const TScreenImage& shot, int top, int bottom) {
    TBandView view;
    bool outsideUniform = true;
    bool outsideSeen = false;
    uint32_t outside = 0;
    for (int y = 0; y < shot.Height; ++y) {
        const bool inBand = y >= top && y < bottom;
        for (int x = 0; x < shot.Width; ++x) {
            const uint32_t p = shot.Pixels[size_t(y) * size_t(shot.Width) + size_t(x)];
            if (inBand) {
                if (p == Black) {
                    view.Left = std::min(view.Left, x);
                    view.Right = std::max(view.Right, x);
                }
                continue;
            }
            if (p == Black && view.BlackOutside++ == 0) view.FirstBlackOutside = y;
            if (!outsideSeen) {
                outside = p;
                outsideSeen = true;
            } else if (p != outside) {
                outsideUniform = false;
            }
        }
    }
    if (outsideSeen && outsideUniform) view.OutsideColour = outside;
    return view;
}

class SorvelPhraseOnX : public SorvelOnX {
protected:
    SorvelPhraseOnX() : SorvelOnX(800, 600) {}

    int BandTop() const { return Server.Height() - PhraseBottomOffset; }
    int BandBottom() const { return BandTop() + PhraseCellHeight; }

    // A screenshot seen through the band. The first that has black outside the band is kept.
    TBandView Look() {
        const TBandView view = ViewBand(X->Screenshot(), BandTop(), BandBottom());
        if (view.BlackOutside > 0 && !Stray) Stray = view;
        return view;
    }

    void ExpectNoBlackOutsideTheBand() {
        if (!Stray) return;
        ADD_FAILURE() << Stray->BlackOutside << " black pixels outside the band [" << BandTop()
                      << ", " << BandBottom() << "), the first in row " << Stray->FirstBlackOutside;
    }

    std::optional<TBandView> Stray;
};

TEST_F(SorvelPhraseOnX, FirstPhraseCrossesInItsBandAndTheColoursCycleAgainAfterIt) {
    auto program = StartProgram();
    ASSERT_NO_FATAL_FAILURE(ExpectFirstFrameRed(*program));

    // The phrase enters at the left edge, black on one colour, in its band only.
    TBandView entered;
    ASSERT_TRUE(Eventually(
        [&] {
            entered = Look();
            return entered.ShowsPhrase() || !program->Running();
        },
        CrossingLimit))
        << "no phrase appeared";
    ASSERT_TRUE(program->Running()) << program->Output();
    ExpectNoBlackOutsideTheBand();

    // It moves right: both its front and its back, while the screen outside the band keeps
    // one colour of the wheel.
    TBandView moved;
    ASSERT_TRUE(Eventually(
        [&] {
            moved = Look();
            return (moved.ShowsPhrase() && moved.Left > entered.Left &&
                    moved.Right > entered.Right && moved.OutsideColour) ||
                   !program->Running();
        },
        CrossingLimit))
        << "the phrase did not move right, with one colour outside its band: first seen in "
           "columns "
        << entered.Left << ".." << entered.Right << ", last in " << moved.Left << ".."
        << moved.Right << (moved.OutsideColour ? "" : ", outside the band not one colour");
    ASSERT_TRUE(program->Running()) << program->Output();
    ExpectNoBlackOutsideTheBand();
    EXPECT_TRUE(IsWheelColour(*moved.OutsideColour)) << Hex(*moved.OutsideColour);

    // Once it has left at the right edge, the whole screen is one colour again, and then
    // another: the colours cycle again.
    std::optional<uint32_t> after;
    ASSERT_TRUE(Eventually(
        [&] {
            after = X->Screenshot().UniformColour();
            return after || !program->Running();
        },
        CrossingLimit))
        << "the screen never became one colour after the phrase";
    ASSERT_TRUE(program->Running()) << program->Output();
    std::optional<uint32_t> next;
    ASSERT_TRUE(Eventually([&] {
        next = X->Screenshot().UniformColour();
        return (next && *next != *after) || !program->Running();
    })) << "the colours did not cycle again after the phrase; the screen stayed "
        << Hex(*after);
    ASSERT_TRUE(program->Running()) << program->Output();
    EXPECT_TRUE(IsWheelColour(*after)) << Hex(*after);
    EXPECT_TRUE(IsWheelColour(*next)) << Hex(*next);
}

}  // namespace
