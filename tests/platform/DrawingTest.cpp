// The drawing layer: surface fills, regions and CombineRgn, PaintRgn inside the clip and the
// surface, the lifetimes of brushes, fonts and regions, and injected creation failures.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Except.h"
#include "platform/Process.h"
#include "platform/backends/headless/HeadlessDisplay.h"
#include "platform/drawing/DC.h"
#include "platform/drawing/GdiObjects.h"
#include "platform/windows/Messages.h"
#include "tests/support/Drawing.h"

namespace {

// Expected wherever a TXGdi carries the number 32739, both from the screen DC without a window and
// from injected failures.
const std::string GdiFailureText =
    "Exception #32739 (Could not load description string; <owl/except.rc> not bound?).";

// Each pixel of the surface made distinct, so a pixel from the wrong place shows.
void FillPattern(TSurface& s) {
    // Pixel (3, 2) becomes 0x010203. The values stay distinct up to a width of 256, and the
    // leading 0x01 keeps them apart from the black of a new surface.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) s.Row(y)[x] = Pixel(0x010000 + y * 0x100 + x);
}

// The first pixel where the surface differs from expected(x, y), with its row, or empty.
std::string FirstDifference(const TSurface& s, const std::function<Pixel(int, int)>& expected) {
    // Scans row by row and stops at the first mismatch. Tests compare the result with an empty
    // string, so a failure prints the place and both values.
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            if (s.At(x, y) != expected(x, y)) {
                std::ostringstream os;
                os << std::hex << "(" << std::dec << x << ", " << y << ") is 0x" << std::hex
                   << s.At(x, y) << ", expected 0x" << expected(x, y) << "; row " << std::dec << y
                   << ":" << std::hex;
                // The whole row is added because a shifted or cut-off fill is easier to recognise
                // from its neighbours.
                for (int i = 0; i < s.Width(); ++i) os << " " << s.At(i, y);
                return os.str();
            }
    return "";
}

// The pixels of a region inside a window, as text, for comparing regions by content.
std::string Pixels(const PixmanRegion& r, const RECT& window) {
    // Draws one text line per row, with right and bottom excluded. The window should reach past
    // the expected shape, or stray pixels outside it go unseen.
    std::string out;
    for (int y = window.top; y < window.bottom; ++y) {
        for (int x = window.left; x < window.right; ++x) out += r.Contains(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Draws the same picture from a predicate. Both overloads must keep to one format, since their
// strings are compared directly.
std::string Pixels(const std::function<bool(int, int)>& in, const RECT& window) {
    std::string out;
    for (int y = window.top; y < window.bottom; ++y) {
        for (int x = window.left; x < window.right; ++x) out += in(x, y) ? '#' : '.';
        out += '\n';
    }
    return out;
}

// Every test leaves the live drawing objects as it found them and no failure armed.
class Drawing : public testing::Test {
protected:
    // Baseline is a count to compare with, not an assumed zero, so objects that were alive before
    // the test do not disturb it.
    void SetUp() override {
        gdi::ClearFailures();
        Baseline = gdi::LiveObjects();
    }
    // Runs after the test body has returned and its locals are destroyed, so whatever still counts
    // above Baseline outlived its owner. Failures are cleared here too, so that one left armed
    // cannot hit the next test.
    void TearDown() override {
        gdi::ClearFailures();
        EXPECT_EQ(gdi::LiveObjects(), Baseline) << "a drawing object leaked";
    }
    int Baseline = 0;
};

// Surfaces.

TEST_F(Drawing, ANewSurfaceIsBlackAndFillsAreClippedToItAtEverySize) {
    struct TSize {
        int W, H;
    };
    // The sizes include a single pixel, a single column and a single row, where an edge that is
    // off by one has nowhere to hide.
    for (TSize size : {TSize{1, 1}, TSize{7, 5}, TSize{1, 9}, TSize{13, 1}, TSize{6, 6}}) {
        const int w = size.W, h = size.H;
        const RECT rects[] = {
            {0, 0, w, h},            // exactly the surface
            {-5, -7, w + 5, h + 9},  // all around it
            {-3, -2, 1, 1},          // only the top-left pixel on it
            {w - 1, h - 1, w + 4, h + 4},
            {w / 2, -10, w / 2 + 1, h + 10},  // one column through it
            {-10, h / 2, w + 10, h / 2 + 1},  // one row through it
            {w, 0, w + 3, h},                 // just right of it
            {0, -3, w, 0},                    // just above it
            {3, 3, 1, 1},                     // inverted
            {2, 2, 2, 5},                     // no width
        };
        for (const RECT& r : rects) {
            SCOPED_TRACE(testing::Message() << w << "x" << h << " surface, rect (" << r.left << ", "
                                            << r.top << ", " << r.right << ", " << r.bottom << ")");
            // A new surface for each rectangle, so pixels and damage from one fill are not counted
            // for the next.
            TSurface s(w, h);
            EXPECT_EQ(FirstDifference(s, [](int, int) { return Pixel(0); }), "");
            s.FillRect(r, 0x00ABCDEF);
            EXPECT_EQ(FirstDifference(s,
                                      [&](int x, int y) {
                                          return InRect(r, x, y) ? Pixel(0x00ABCDEF) : Pixel(0);
                                      }),
                      "");
            // The window goes two pixels beyond the surface on each side, so damage that was not
            // clipped would show up in the picture.
            EXPECT_EQ(
                Pixels(s.Damage, RECT{-2, -2, w + 2, h + 2}),
                Pixels([&](int x, int y) { return InRect(r, x, y) && InRect(s.Bounds(), x, y); },
                       RECT{-2, -2, w + 2, h + 2}))
                << "damage is what was filled, on the surface";
        }
    }
}

TEST_F(Drawing, AFillOfBorrowedPixelsKeepsOutOfTheRowPadding) {
    // 5 x 3 pixels in rows of 8: the 3 pixels at the end of each row are not the surface's.
    std::vector<Pixel> memory(8 * 3, 0x00777777);
    // The last argument is the row length in pixels, not bytes. The surface draws straight into
    // the vector, which is declared first and so outlives it.
    TSurface s(memory.data(), 5, 3, 8);
    // Larger than the surface on all sides, so the fill has to stop at the width of 5 and not at
    // the row length of 8.
    s.FillRect(RECT{-1, -1, 10, 10}, 0x00112233);
    s.Settle();  // as a display does before it reads the memory itself
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(memory[size_t(y) * 8 + x], x < 5 ? 0x00112233u : 0x00777777u)
                << "(" << x << ", " << y << ")";
}

TEST_F(Drawing, ColoursReachTheSurfaceAsX8R8G8B8) {
    TSurface s(2, 1);
    TSurfaceDC dc(s);
    // RGB puts red in the low byte, so this colour is 0x123456 while the pixel is 0x563412.
    // ColorAt turns the pixel back into the colour, hence the two different expectations for the
    // same paint.
    TBrush brush(RGB(0x56, 0x34, 0x12));
    dc.SelectObject(brush);
    TRegion all(RECT{0, 0, 2, 1});
    dc.PaintRgn(all);
    EXPECT_EQ(s.At(0, 0), 0x00563412u) << "red in bits 16..23, blue in the low byte";
    EXPECT_EQ(s.ColorAt(1, 0), 0x00123456u);
    EXPECT_EQ(brush.Color(), 0x00123456u);
}

// Regions.

TEST_F(Drawing, RegionsFromRectanglesHoldExactlyTheirPixels) {
    // Starts below zero, because regions are not bound to a surface and may hold negative
    // coordinates.
    const RECT window{-3, -3, 12, 12};
    TRegion empty;
    EXPECT_TRUE(empty.Pixels().Empty());
    EXPECT_EQ(empty.Pixels().Bounds().right, 0);
    // The last two rectangles have no width and swapped edges.
    for (const RECT& r : {RECT{0, 0, 1, 1}, RECT{2, 3, 9, 4}, RECT{-2, -1, 5, 8}, RECT{4, 4, 4, 9},
                          RECT{6, 5, 2, 1}}) {
        SCOPED_TRACE(testing::Message() << "(" << r.left << ", " << r.top << ", " << r.right << ", "
                                        << r.bottom << ")");
        TRegion region(r);
        EXPECT_EQ(Pixels(region.Pixels(), window),
                  Pixels([&](int x, int y) { return InRect(r, x, y); }, window));
    }
}

// Complexity is the value CombineRgn must return: NULLREGION for an empty result, SIMPLEREGION for
// one rectangle, COMPLEXREGION for more.
struct TCombineCase {
    const char* Name;
    std::vector<RECT> First;   // union of rectangles
    std::vector<RECT> Second;  // union of rectangles
    int Mode;
    int Complexity;
};

bool InAny(const std::vector<RECT>& rects, int x, int y) {
    for (const RECT& r : rects)
        if (InRect(r, x, y)) return true;
    return false;
}

// Works out the combination for one pixel from the plain rectangles. It uses no region code, so
// the test does not compare CombineRgn with itself.
bool Combined(const TCombineCase& c, int x, int y) {
    const bool a = InAny(c.First, x, y), b = InAny(c.Second, x, y);
    switch (c.Mode) {
        case RGN_AND:
            return a && b;
        case RGN_OR:
            return a || b;
        case RGN_XOR:
            return a != b;
        case RGN_DIFF:
            return a && !b;
        default:
            return a;  // RGN_COPY
    }
}

// Adds to what the region already holds, so callers pass a new, empty one. An empty list leaves it
// empty, which is how the cases with an empty operand are made.
void MakeUnion(TRegion& region, const std::vector<RECT>& rects) {
    for (const RECT& r : rects) region.Pixels().UnionRect(r);
}

// Takes the parameter through WithParamInterface because Drawing already derives from
// testing::Test; TestWithParam would bring in a second Test base.
class CombineRgnCases : public Drawing, public testing::WithParamInterface<TCombineCase> {};

TEST_P(CombineRgnCases, GivesTheCombinationIntoAnyDestinationWithItsComplexity) {
    const TCombineCase& c = GetParam();
    const RECT window{-2, -2, 14, 14};
    // Computed from the case and not from the regions, as two of the three destinations overwrite
    // an operand.
    const std::string expected = Pixels([&](int x, int y) { return Combined(c, x, y); }, window);
    enum Destination { Distinct, IsFirst, IsSecond };
    for (Destination d : {Distinct, IsFirst, IsSecond}) {
        SCOPED_TRACE(d == Distinct  ? "distinct destination"
                     : d == IsFirst ? "destination is first"
                                    : "destination is second");
        // The operands are rebuilt for each destination, since the round before may have
        // overwritten one. other starts with pixels of its own, so a result merely added to them
        // would show.
        TRegion first, second, other(RECT{0, 0, 3, 3});
        MakeUnion(first, c.First);
        MakeUnion(second, c.Second);
        // A reference and not a copy: for IsFirst and IsSecond, CombineRgn gets the same object as
        // destination and operand.
        TRegion& dest = d == Distinct ? other : d == IsFirst ? first : second;
        EXPECT_EQ(CombineRgn(dest, first, second, c.Mode), c.Complexity);
        EXPECT_EQ(Pixels(dest.Pixels(), window), expected);
    }
}

// For the two overlapping 6 x 6 squares, And leaves the single box (4, 4) to (6, 6), while Or and
// Xor leave stepped shapes that no single rectangle can describe. The bite off the right edge
// leaves (0, 0) to (6, 4), so that difference stays simple.
INSTANTIATE_TEST_SUITE_P(
    Modes, CombineRgnCases,
    testing::Values(
        TCombineCase{"DiffTakesABiteOutOfTheRight",
                     {{0, 0, 10, 4}},
                     {{6, 0, 10, 4}},
                     RGN_DIFF,
                     SIMPLEREGION},
        TCombineCase{"DiffOfAPhraseBoxFromTheScreen",
                     {{0, 0, 12, 10}},
                     {{3, 4, 8, 6}},
                     RGN_DIFF,
                     COMPLEXREGION},
        TCombineCase{"DiffOfABoxHangingOffTheLeft",
                     {{0, 0, 12, 10}},
                     {{-5, 4, 2, 6}},
                     RGN_DIFF,
                     COMPLEXREGION},
        TCombineCase{
            "DiffOfAnEqualRegionIsEmpty", {{1, 1, 5, 5}}, {{1, 1, 5, 5}}, RGN_DIFF, NULLREGION},
        TCombineCase{"DiffOfADisjointRegionChangesNothing",
                     {{0, 0, 4, 4}},
                     {{6, 6, 9, 9}},
                     RGN_DIFF,
                     SIMPLEREGION},
        TCombineCase{
            "DiffOfAnEmptyRegionChangesNothing", {{2, 3, 7, 8}}, {}, RGN_DIFF, SIMPLEREGION},
        TCombineCase{"DiffFromAnEmptyRegionIsEmpty", {}, {{0, 0, 5, 5}}, RGN_DIFF, NULLREGION},
        TCombineCase{"DiffOfTwoPiecesFromTwoPieces",
                     {{0, 0, 6, 6}, {8, 8, 12, 12}},
                     {{4, 4, 10, 10}},
                     RGN_DIFF,
                     COMPLEXREGION},
        TCombineCase{"And", {{0, 0, 6, 6}}, {{4, 4, 10, 10}}, RGN_AND, SIMPLEREGION},
        TCombineCase{"Or", {{0, 0, 6, 6}}, {{4, 4, 10, 10}}, RGN_OR, COMPLEXREGION},
        TCombineCase{"Xor", {{0, 0, 6, 6}}, {{4, 4, 10, 10}}, RGN_XOR, COMPLEXREGION},
        TCombineCase{"Copy", {{0, 0, 6, 6}}, {{4, 4, 10, 10}}, RGN_COPY, SIMPLEREGION}),
    [](const testing::TestParamInfo<TCombineCase>& i) { return std::string(i.param.Name); });

TEST_F(Drawing, CombineRgnWithAnUnknownModeIsAnErrorAndLeavesTheDestination) {
    TRegion dest(RECT{0, 0, 2, 2}), a(RECT{0, 0, 5, 5}), b(RECT{1, 1, 3, 3});
    // 9 is none of the five modes. The right edges are 2, 5 and 3, so the check below would also
    // notice an operand copied into dest.
    EXPECT_EQ(CombineRgn(dest, a, b, 9), RGN_ERROR);
    EXPECT_EQ(dest.Pixels().Bounds().right, 2);
}

// PaintRgn and the clip.

TEST_F(Drawing, PaintRgnFillsTheRegionWithTheSelectedBrushAndANewDcPaintsWhite) {
    TSurface s(9, 7);
    TSurfaceDC dc(s);
    TRegion region(RECT{2, 1, 6, 4});
    dc.PaintRgn(region);
    EXPECT_EQ(
        FirstDifference(s,
                        [](int x, int y) {
                            return InRect(RECT{2, 1, 6, 4}, x, y) ? Pixel(0x00FFFFFF) : Pixel(0);
                        }),
        "")
        << "the stock brush is white";
    TBrush blue(RGB(0, 0, 255));
    dc.SelectObject(blue);
    // Overlaps the first region in (4, 3) and (5, 3). So (4, 3) turns blue while its neighbour (3,
    // 3) stays white, and (7, 5) is the last pixel painted because right and bottom are excluded.
    TRegion second(RECT{4, 3, 8, 6});
    dc.PaintRgn(second);
    EXPECT_EQ(s.ColorAt(4, 3), RGB(0, 0, 255));
    EXPECT_EQ(s.ColorAt(3, 3), 0x00FFFFFFu);
    EXPECT_EQ(s.ColorAt(7, 5), RGB(0, 0, 255));
    EXPECT_EQ(s.ColorAt(8, 6), 0u);
}

TEST_F(Drawing, PaintRgnChangesOnlyPixelsInTheRegionTheClipAndTheSurface) {
    const int w = 11, h = 8;
    // The clip: a frame with a hole in it, partly above and left of the surface.
    TRegion clip(RECT{-3, -2, 8, 6});
    {
        TRegion hole(RECT{2, 1, 5, 3});
        // The clip is both destination and first operand. Its result does not depend on hole,
        // which is destroyed at the end of this block.
        CombineRgn(clip, clip, hole, RGN_DIFF);
    }
    auto inClip = [](int x, int y) {
        return InRect(RECT{-3, -2, 8, 6}, x, y) && !InRect(RECT{2, 1, 5, 3}, x, y);
    };
    // Runs past the surface on the left, the right and the bottom but begins at row 1, so row 0 is
    // inside the clip and still must not change.
    const RECT painted{-10, 1, 20, 20};
    for (bool throughRegionGone : {false, true}) {
        SCOPED_TRACE(throughRegionGone ? "clip region destroyed after selection" : "clip alive");
        TSurface s(w, h);
        FillPattern(s);
        // Copies the pattern before painting. It is read back at y * w + x, which takes the rows
        // of this surface to lie exactly w pixels apart.
        std::vector<Pixel> before(s.Data(), s.Data() + w * h);
        TSurfaceDC dc(s);
        // An optional, so that one round can destroy the region while the DC is still in use.
        std::optional<TRegion> own;
        own.emplace(RECT{0, 0, 1, 1});
        // RGN_COPY takes the first operand only; the second is there because the call needs one. A
        // copy is selected so that clip survives for the next round.
        CombineRgn(*own, clip, clip, RGN_COPY);
        EXPECT_EQ(dc.SelectClipRgn(*own), COMPLEXREGION);
        if (throughRegionGone) own.reset();
        TBrush brush(RGB(10, 20, 30));
        dc.SelectObject(brush);
        TRegion region(painted);
        dc.PaintRgn(region);
        EXPECT_EQ(FirstDifference(s,
                                  [&](int x, int y) {
                                      // Pixel (0, 1) is painted. (3, 2) lies in the hole, (9, 2)
                                      // right of the clip and (0, 0) above the painted region, so
                                      // these three keep their pattern.
                                      return InRect(painted, x, y) && inClip(x, y)
                                                 ? ToPixel(RGB(10, 20, 30))
                                                 : before[size_t(y) * w + x];
                                  }),
                  "");
    }
}

TEST_F(Drawing, SelectClipRgnReplacesTheClipWithACopyOfTheRegion) {
    TSurface s(6, 6);
    TSurfaceDC dc(s);
    TRegion first(RECT{0, 0, 3, 3});
    EXPECT_EQ(dc.SelectClipRgn(first), SIMPLEREGION);
    TRegion second(RECT{2, 2, 6, 6});
    dc.SelectClipRgn(second);
    // Changing the region after the selection does not move the clip.
    second.Pixels().SetRect(RECT{0, 0, 6, 6});
    TRegion all(RECT{0, 0, 6, 6});
    dc.PaintRgn(all);
    // An intersection of the two clips would have left only pixel (2, 2) white.
    EXPECT_EQ(
        FirstDifference(s,
                        [](int x, int y) {
                            return InRect(RECT{2, 2, 6, 6}, x, y) ? Pixel(0x00FFFFFF) : Pixel(0);
                        }),
        "")
        << "the second clip replaced the first; it is not their intersection";
    TRegion outside(RECT{7, 7, 9, 9});
    EXPECT_EQ(dc.SelectClipRgn(outside), NULLREGION) << "a clip off the surface is empty";
}

TEST_F(Drawing, ADcWithAnOriginAndAVisibleRegionPaintsInLogicalCoordinatesInsideIt) {
    TSurface s(10, 8);
    // Visible: two pieces, as the unobscured part of a window can be.
    PixmanRegion visible(RECT{2, 1, 6, 5});
    // The second piece runs past the right edge of the 10-pixel surface, so the visible region
    // alone does not keep the painting on it.
    visible.UnionRect(RECT{7, 4, 12, 7});
    // Logical (0, 0) falls on surface pixel (2, 1). The visible region is in surface coordinates,
    // as the check with Contains below shows.
    TTestDC dc(s, POINT{2, 1}, visible);
    TBrush brush(RGB(1, 2, 3));
    dc.SelectObject(brush);
    TRegion region(RECT{-5, -5, 20, 20});
    dc.PaintRgn(region);
    EXPECT_EQ(FirstDifference(s,
                              [&](int x, int y) {
                                  return visible.Contains(x, y) ? ToPixel(RGB(1, 2, 3)) : Pixel(0);
                              }),
              "");
    // The clip is given in logical coordinates too.
    TBrush other(RGB(9, 9, 9));
    dc.SelectObject(other);
    // Logical (0, 0) is surface (2, 1), so exactly one pixel takes the second colour. Read as
    // surface coordinates it would lie outside the visible region and nothing would be repainted.
    TRegion clip(RECT{0, 0, 1, 1});
    dc.SelectClipRgn(clip);
    dc.PaintRgn(region);
    EXPECT_EQ(s.ColorAt(2, 1), RGB(9, 9, 9));
    EXPECT_EQ(s.ColorAt(3, 1), RGB(1, 2, 3));
    EXPECT_EQ(s.ColorAt(0, 0), 0u);
}

TEST_F(Drawing, TheBackgroundColourIsWhiteUntilSetAndSetReturnsTheOldOne) {
    TSurface s(1, 1);
    TSurfaceDC dc(s);
    EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0));
    EXPECT_EQ(dc.SetBkColor(0x00102030), RGB(255, 255, 255));
    EXPECT_EQ(dc.GetBkColor(), 0x00102030u);
    // The value returned is the one stored by the call before, so the old colour is not simply
    // white each time.
    EXPECT_EQ(dc.SetBkColor(0x00000001), 0x00102030u);
}

// The screen.

TEST_F(Drawing, TheScreenDcDrawsOnTheWholeScreenOfTheDisplayAndNeedsOne) {
    // Needs a process without a current display, so a test that sets one has to take it away
    // again.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0) << "no display";
    EXPECT_THROW(TScreenDC{}, TXGdi);
    THeadlessDisplay display(7, 3);
    SetCurrentDisplay(&display);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 7);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 3);
    EXPECT_EQ(GetSystemMetrics(2), 0);
    try {
        // The display is current here but its window is not open yet. A try block is used because
        // the message is checked as well as the type.
        TScreenDC{};
        ADD_FAILURE() << "a display without its window has no screen";
    } catch (const TXGdi& x) {
        EXPECT_EQ(ExceptionMessage(x), GdiFailureText);
    }
    display.OpenWindow();
    {
        TScreenDC dc;
        EXPECT_EQ(dc.GetBkColor(), RGB(255, 255, 255));
        EXPECT_EQ(dc.GetTextColor(), RGB(0, 0, 0)) << "black text on an opaque background";
        // The brush is a temporary that dies with this statement, so the DC has to keep it alive
        // until PaintRgn.
        dc.SelectObject(TBrush(RGB(0, 128, 0)));
        TRegion all(RECT{-1, -1, 100, 100});
        dc.PaintRgn(all);
    }
    EXPECT_EQ(FirstDifference(*display.Screen(), [](int, int) { return ToPixel(RGB(0, 128, 0)); }),
              "");
    // The display is a local, so the current display must be reset before it is destroyed and the
    // pointer to it dangles.
    SetCurrentDisplay(nullptr);
}

// Lifetimes.

TEST_F(Drawing, ASelectedBrushPaintsAfterItsWrapperIsGoneAndIsFreedWithTheDc) {
    TSurface s(4, 4);
    // An optional, so the DC can be destroyed in mid-test while the surface stays readable. The
    // count rises by one for the DC and does not include the surface.
    std::optional<TSurfaceDC> dc;
    dc.emplace(s);
    const int withDc = gdi::LiveObjects();
    EXPECT_EQ(withDc, Baseline + 1);
    {
        TBrush brush(RGB(200, 100, 50));
        dc->SelectObject(brush);
        EXPECT_EQ(gdi::LiveObjects(), withDc + 1);
    }
    EXPECT_EQ(gdi::LiveObjects(), withDc + 1) << "the DC still holds the brush";
    TRegion region(RECT{0, 0, 4, 4});
    dc->PaintRgn(region);
    EXPECT_EQ(FirstDifference(s, [](int, int) { return ToPixel(RGB(200, 100, 50)); }), "");
    dc.reset();
    // Counted above Baseline: DC 1, with the brush 2, still 2 without the wrapper, 3 with the
    // region, and 1 once the DC has taken the brush with it.
    EXPECT_EQ(gdi::LiveObjects(), Baseline + 1) << "only the region is left";
}

TEST_F(Drawing, SelectingASecondBrushFreesTheFirstAndTheSecondPaints) {
    TSurface s(3, 3);
    TSurfaceDC dc(s);
    const int withDc = gdi::LiveObjects();
    { dc.SelectObject(TBrush(RGB(1, 1, 1))); }
    // The temporary brush is gone by now, so the DC is its only holder and replacing it must free
    // it.
    EXPECT_EQ(gdi::LiveObjects(), withDc + 1);
    { dc.SelectObject(TBrush(RGB(2, 2, 2))); }
    EXPECT_EQ(gdi::LiveObjects(), withDc + 1) << "the first brush was freed as the second came";
    TRegion region(RECT{0, 0, 3, 3});
    dc.PaintRgn(region);
    EXPECT_EQ(s.ColorAt(1, 1), RGB(2, 2, 2));
}

TEST_F(Drawing, ABrushStillHeldByItsWrapperOutlivesTheDc) {
    TSurface s(2, 2);
    TBrush brush(RGB(3, 4, 5));
    const int withBrush = gdi::LiveObjects();
    {
        TSurfaceDC first(s);
        first.SelectObject(brush);
        TSurfaceDC second(s);
        second.SelectObject(brush);
        // withBrush already counts the brush, so the two added are the DCs; selecting a brush
        // makes no second object.
        EXPECT_EQ(gdi::LiveObjects(), withBrush + 2) << "two DCs, one brush";
    }
    EXPECT_EQ(gdi::LiveObjects(), withBrush);
    EXPECT_EQ(brush.Color(), RGB(3, 4, 5));
}

TEST_F(Drawing, AnEventThatSelectsTwoFontsFreesTheFirstAsTheSecondComesAndLeavesNone) {
    TSurface s(8, 8);
    {
        TSurfaceDC dc(s);
        const int withDc = gdi::LiveObjects();
        LOGFONT lf;
        lf.lfHeight = 72;
        { dc.SelectObject(TFont(lf)); }
        EXPECT_EQ(gdi::LiveObjects(), withDc + 1) << "the DC holds the first font";
        // Makes the second font differ from the first, so it is a font of its own and not a repeat
        // of the same request.
        lf.lfItalic = 1;
        {
            TFont second(lf);
            // For a moment three objects are alive: the DC, the first font it holds, and the
            // second font held only by its wrapper.
            EXPECT_EQ(gdi::LiveObjects(), withDc + 2);
            dc.SelectObject(second);
            EXPECT_EQ(gdi::LiveObjects(), withDc + 1) << "the first font was freed";
        }
        EXPECT_EQ(gdi::LiveObjects(), withDc + 1) << "the DC holds the second font";
    }
    EXPECT_EQ(gdi::LiveObjects(), Baseline) << "the DC took the second font with it";
}

TEST_F(Drawing, ARegionIsFreedWithItsWrapper) {
    {
        TRegion a, b(RECT{0, 0, 2, 2});
        // The region without pixels counts as an object just like the other.
        EXPECT_EQ(gdi::LiveObjects(), Baseline + 2);
    }
    EXPECT_EQ(gdi::LiveObjects(), Baseline);
}

// Injected failures.

struct TFailCase {
    const char* Name;
    gdi::Kind Kind;
};

// Makes one object of the kind and drops it.
void MakeOne(gdi::Kind kind, TSurface& s) {
    switch (kind) {
        case gdi::Kind::DC:
            // The braces matter: TSurfaceDC(s); with parentheses would declare a new variable
            // named s instead of making a DC on the surface.
            TSurfaceDC{s};
            break;
        case gdi::Kind::Brush:
            TBrush{RGB(1, 2, 3)};
            break;
        case gdi::Kind::Font: {
            LOGFONT lf;
            lf.lfHeight = 20;
            TFont{lf};
            break;
        }
        case gdi::Kind::Region:
            TRegion{RECT{0, 0, 1, 1}};
            break;
    }
}

class FailNthCreation : public Drawing, public testing::WithParamInterface<TFailCase> {};

TEST_P(FailNthCreation, TheNthCreationOfTheKindThrowsTXGdiOnceWithTheFallbackText) {
    const gdi::Kind kind = GetParam().Kind;
    TSurface s(2, 2);
    for (long n : {1L, 2L, 3L}) {
        SCOPED_TRACE(testing::Message() << "n = " << n);
        // Counting starts anew with each arming. For n = 3, two creations succeed, the third
        // throws and the fourth succeeds again.
        gdi::FailNthCreation(kind, n);
        for (long i = 1; i < n; ++i) EXPECT_NO_THROW(MakeOne(kind, s)) << "creation " << i;
        try {
            MakeOne(kind, s);
            // Reached only if no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << "creation " << n << " did not fail";
        } catch (const TXGdi& x) {
            EXPECT_STREQ(x.what(), GdiFailureText.c_str());
            EXPECT_EQ(x.ResId(), 32739u);
            EXPECT_EQ(ExceptionMessage(x), GdiFailureText);
        }
        EXPECT_EQ(gdi::LiveObjects(), Baseline) << "the failed creation left nothing behind";
        // The failure has used itself up, so nothing needs disarming before the next n.
        EXPECT_NO_THROW(MakeOne(kind, s)) << "one failure only";
    }
}

TEST_P(FailNthCreation, OtherKindsAreNotFailedAndDisarmingWorks) {
    const gdi::Kind kind = GetParam().Kind;
    TSurface s(2, 2);
    gdi::FailNthCreation(kind, 1);
    // Makes one object of each other kind while the failure is armed; none of them may set it off.
    for (gdi::Kind other : {gdi::Kind::DC, gdi::Kind::Brush, gdi::Kind::Font, gdi::Kind::Region}) {
        if (other != kind) {
            EXPECT_NO_THROW(MakeOne(other, s));
        }
    }
    gdi::FailNthCreation(kind, 0);
    EXPECT_NO_THROW(MakeOne(kind, s)) << "n = 0 disarms";
    gdi::FailNthCreation(kind, 1);
    gdi::ClearFailures();
    EXPECT_NO_THROW(MakeOne(kind, s)) << "ClearFailures disarms";
    // Creations is a running total that destruction does not lower, so the test looks at the
    // difference and not at a fixed number.
    const long before = gdi::Creations(kind);
    MakeOne(kind, s);
    EXPECT_EQ(gdi::Creations(kind), before + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FailNthCreation,
    testing::Values(TFailCase{"DC", gdi::Kind::DC}, TFailCase{"Brush", gdi::Kind::Brush},
                    TFailCase{"Font", gdi::Kind::Font}, TFailCase{"Region", gdi::Kind::Region}),
    [](const testing::TestParamInfo<TFailCase>& i) { return std::string(i.param.Name); });

TEST_F(Drawing, AFailureInTheMiddleOfAStepUnwindsWhatTheStepHadMade) {
    TSurface s(5, 5);
    // Fails the region below, at a point where the DC and its brush already exist.
    gdi::FailNthCreation(gdi::Kind::Region, 1);
    bool painted = false;
    try {
        TSurfaceDC dc(s);
        dc.SelectObject(TBrush(RGB(9, 8, 7)));
        dc.SetBkColor(RGB(9, 8, 7));
        TRegion region(RECT{0, 0, 5, 5});
        dc.PaintRgn(region);
        // Skipped when the region throws, so the flag tells whether the step ran to its end.
        painted = true;
    } catch (const TXGdi& x) {
        EXPECT_EQ(x.ResId(), TXGdi::IDS_GDIFAILURE);
    }
    EXPECT_FALSE(painted);
    EXPECT_EQ(gdi::LiveObjects(), Baseline) << "DC and brush went with the unwinding";
    // The exception came before PaintRgn, so the surface must still be wholly black.
    EXPECT_EQ(FirstDifference(s, [](int, int) { return Pixel(0); }), "");
}

TEST_F(Drawing, TheFallbackTextNamesEachNumber) {
    EXPECT_EQ(TXGdi(TXGdi::IDS_GDIDESTROYFAIL).why(),
              "Exception #32734 (Could not load description string; <owl/except.rc> not bound?).");
    // Without an argument the exception carries the general failure number, 32739, and so gives
    // the same text as an injected failure.
    EXPECT_EQ(TXGdi().why(), GdiFailureText);
}

}  // namespace
