#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/drawing/Colour.h"
#include "platform/drawing/Geometry.h"
#include "platform/drawing/Region.h"

class TFontInstance;
class TSurface;

// One-pixel scrolls of a band, folded into one move of its pixels.
//
// The marquee shifts a band of the screen one pixel to the right several times in one event
// and draws the phrase into the column that each shift uncovers. Done shift by shift, that
// moves the band's bytes once per shift. A fold gives the same pixels with one move: it
// holds the shifts as pending, and keeps the columns they uncover in a side buffer, one
// band-high column per shift.
//
//        band on the surface                   side columns, one per pending shift
//     +-------------------------+             +--+--+--+-
//     | A  B  C  D  ...      Y Z|             |c0|c1|c2| ...
//     +-------------------------+             +--+--+--+-
//
// After n pending shifts the band reads, left to right, c(n-1) ... c1 c0 A B C ..., its last
// n columns gone past the right edge. The column of shift k starts as a copy of the band's
// leftmost column before it (c(k-1), or A for the first), since a one-pixel scroll leaves the
// uncovered column as it was; text drawn into the uncovered column lands in c(k), through the
// same text code, on a one-pixel-wide surface over that column. Settling moves each row of
// the band right by n, once, and puts the n side columns in front of it.
//
// The fold belongs to its surface: every access to the surface's pixels settles it first,
// except the two drawing calls that extend it (a shift of the same band, and text into the
// uncovered column), and a device context settles it when it is destroyed. Outside the life
// of a device context the surface holds no pending shift.
class TScrollFold {
public:
    // Shifts held at most before they are settled.
    static constexpr int MaxPending = 64;

    // Off: Shift takes nothing and every scroll moves its pixels at once (the plain way,
    // for tests that compare both).
    void Enable(bool on) { Enabled = on; }

    // Takes a one-pixel shift to the right of band (surface coordinates, lying on the
    // surface) as pending, and adds what it changes to surface.Damage at once; the uncovered
    // column is then band's leftmost. False when band is not one non-empty rectangle or the
    // fold is off: nothing changed, and the caller moves the pixels itself.
    bool Shift(TSurface& surface, const PixmanRegion& band);

    // The column the last pending shift uncovered (surface coordinates); empty when none.
    RECT ExposedColumn() const;

    // Draws text on surface as text::DrawTextOpaque would (all in surface coordinates),
    // when shifts are pending and clip lies inside the uncovered column: into the side
    // buffer, which settling copies to the surface; the drawn pixels go to surface.Damage at
    // once. False (and nothing drawn) otherwise.
    bool DrawText(TSurface& surface, const PixmanRegion& clip, int x, int y, std::string_view s,
                  const TFontInstance& font, COLORREF bk, COLORREF fg);

    // Makes the pending shifts real on surface: the band's pixels as the shifts and the text
    // drawn one by one would have left them. The surface's damage then holds, of the band,
    // only the pixels that changed (their bounding box): while shifts are pending it holds
    // the whole band, as the plain way would.
    void Settle(TSurface& surface);

    int Pending() const { return Count; }

private:
    // The side column of pending shift k (0 = the first), Rows pixels top to bottom.
    Pixel* SideColumn(int k) { return Side.data() + size_t(k) * size_t(Rows); }

    std::vector<Pixel> Side;    // MaxPending columns of Rows pixels; kept between uses
    PixmanRegion Before;        // the surface's damage at the first pending shift

    // What the last settle left in one row of the band: its first PrefixLength pixels are
    // PrefixColour, and its pixels from SuffixStart on all of one colour. It holds while the
    // surface had no write but the fold's since (RunsWrites) and the band is the same.
    struct TRowRuns {
        size_t PrefixLength = 0;
        Pixel PrefixColour = 0;
        size_t SuffixStart = 0;
        Pixel SuffixColour = 0;
    };
    std::vector<TRowRuns> Runs;
    RECT RunsBand{};
    uint64_t RunsWrites = 0;
    RECT Band{};    // surface coordinates, while Count > 0
    int Rows = 0;   // Band's height
    int Count = 0;  // pending shifts, 0..MaxPending
    bool Enabled = true;
};
