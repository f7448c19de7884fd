#include "platform/drawing/ScrollFold.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/drawing/Surface.h"
#include "platform/drawing/Text.h"

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// True iff inner lies inside outer.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Where a and b first differ among their n pixels; n when they do not. The difference is
// mostly near the start (the rows it is asked about are those whose runs are not known, or
// that take the phrase's text at their left end), where blocks of 16
// pixels compared in line are about three times faster than calls to memcmp; past the
// first 256 pixels, memcmp's large blocks pass a long equal stretch faster.
constexpr size_t InlineBlock = 16;
constexpr size_t InlineReach = 256;

bool SameInline(const Pixel* a, const Pixel* b) {
    Pixel differs = 0;
    for (size_t k = 0; k < InlineBlock; ++k) differs |= a[k] ^ b[k];
    return differs == 0;
}

bool SameBlock(const Pixel* a, const Pixel* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(Pixel)) == 0;
}

size_t FirstDifference(const Pixel* a, const Pixel* b, size_t n) {
    size_t i = 0;
    while (i + InlineBlock <= std::min(n, InlineReach) && SameInline(a + i, b + i))
        i += InlineBlock;
    if (i >= InlineReach)
        for (size_t block : {size_t(1024), size_t(32)})
            while (i + block <= n && SameBlock(a + i, b + i, block)) i += block;
    for (; i < n; ++i)
        if (a[i] != b[i]) return i;
    return n;
}

// Where a and b last differ among their n pixels; n when they do not. The same way, from
// the end back.
size_t LastDifference(const Pixel* a, const Pixel* b, size_t n) {
    size_t end = n;
    const size_t inlineEnd = n > InlineReach ? n - InlineReach : 0;
    while (end >= inlineEnd + InlineBlock &&
           SameInline(a + end - InlineBlock, b + end - InlineBlock))
        end -= InlineBlock;
    if (n - end >= InlineReach)
        for (size_t block : {size_t(1024), size_t(32)})
            while (end >= block && SameBlock(a + end - block, b + end - block, block)) end -= block;
    while (end > 0) {
        --end;
        if (a[end] != b[end]) return end;
    }
    return n;
}

// How many of the n pixels from p on equal v, from the first on.
size_t RunFromStart(const Pixel* p, size_t n, Pixel v) {
    constexpr size_t Block = 16;
    size_t i = 0;
    for (; i + Block <= n; i += Block) {
        Pixel differs = 0;
        for (size_t k = 0; k < Block; ++k) differs |= p[i + k] ^ v;
        if (differs) break;
    }
    while (i < n && p[i] == v) ++i;
    return i;
}

// How many of the n pixels from p on equal v, from the last back.
size_t RunFromEnd(const Pixel* p, size_t n, Pixel v) {
    constexpr size_t Block = 16;
    size_t end = n;
    for (; end >= Block; end -= Block) {
        Pixel differs = 0;
        for (size_t k = 0; k < Block; ++k) differs |= p[end - Block + k] ^ v;
        if (differs) break;
    }
    while (end > 0 && p[end - 1] == v) --end;
    return n - end;
}

}  // namespace

bool TScrollFold::Shift(TSurface& surface, const PixmanRegion& band) {
    if (!Enabled) return false;
    int boxes = 0;
    const pixman_box32_t* box = band.Boxes(boxes);
    if (boxes != 1) return false;
    const RECT r{box->x1, box->y1, box->x2, box->y2};
    if (Count > 0 && (!SameRect(r, Band) || Count == MaxPending)) Settle(surface);

    // The new column starts as the band's leftmost column is now.
    if (Count == 0) {
        surface.BeforeFold();
        Before = surface.Damage;
        Band = r;
        Rows = r.bottom - r.top;
        if (Side.size() < size_t(Rows) * MaxPending) Side.resize(size_t(Rows) * MaxPending);
        Pixel* column = SideColumn(0);
        for (int row = 0; row < Rows; ++row)
            column[row] = surface.RowWaits(r.top + row) ? surface.PendingColour
                                                        : surface.RawRow(r.top + row)[r.left];
    } else {
        std::memcpy(SideColumn(Count), SideColumn(Count - 1), size_t(Rows) * sizeof(Pixel));
    }
    ++Count;
    if (r.right - r.left > 1) surface.Damage.UnionRect(RECT{r.left + 1, r.top, r.right, r.bottom});
    return true;
}

RECT TScrollFold::ExposedColumn() const {
    if (Count == 0) return RECT{};
    return RECT{Band.left, Band.top, Band.left + 1, Band.bottom};
}

bool TScrollFold::DrawText(TSurface& surface, const PixmanRegion& clip, int x, int y,
                           std::string_view s, const TFontInstance& font, COLORREF bk,
                           COLORREF fg) {
    if (Count == 0) return false;
    if (clip.Empty()) return true;  // nothing to draw, here or on the surface
    if (!Inside(clip.Bounds(), ExposedColumn())) return false;
    // The last shift's side column as a surface one pixel wide, its (0, 0) at the top of the
    // uncovered column.
    const int64_t sideX = int64_t(x) - Band.left;
    const int64_t sideY = int64_t(y) - Band.top;
    if (sideX < INT32_MIN || sideX > INT32_MAX || sideY < INT32_MIN || sideY > INT32_MAX)
        return false;
    PixmanRegion sideClip(clip);
    sideClip.Translate(-Band.left, -Band.top);
    TSurface side(SideColumn(Count - 1), 1, Rows, 1);
    text::DrawTextOpaque(side, sideClip, int(sideX), int(sideY), s, font, bk, fg);
    if (!side.Damage.Empty()) {
        side.Damage.Translate(Band.left, Band.top);
        surface.Damage.Union(side.Damage);
    }
    return true;
}

void TScrollFold::Settle(TSurface& surface) {
    if (Count == 0) return;
    const int n = Count;
    Count = 0;
    const size_t width = size_t(Band.right - Band.left);
    const size_t shifted = width > size_t(n) ? width - size_t(n) : 0;  // columns from the band
    const size_t fresh = std::min(size_t(n), width);                   // columns from the side
    // What the last settle left in the rows still holds when nothing else wrote since.
    const bool known =
        Runs.size() >= size_t(Rows) && surface.Writes == RunsWrites && SameRect(Band, RunsBand);
    if (Runs.size() < size_t(Rows)) Runs.resize(size_t(Rows));
    // After settling, column x of a row is its side column's pixel (x < fresh) or the row's
    // pixel x - n (x >= n). Only the columns where that differs from what the row holds are
    // written and damaged: left of a phrase each row repeats one colour, and a shift leaves
    // it as it was. The row's known runs of one colour at either end spare looking there.
    // The damage is the bounding box of the changed pixels right of the band's first column
    // (the plain way damages all of those columns), and the pixels of the first column that
    // changed, in runs of rows: only text changes that column (each side column starts as a
    // copy of the one before, so the first column carries the text of them all), and the
    // plain way damages where text was drawn. The rows the text's background alone went over
    // stay undamaged, so a display that reads only the damaged rows leaves them unwritten.
    size_t left = width, right = 0;
    int top = Rows, bottom = 0;
    int columnRun = -1;  // the first row of the run of first-column changes going on
    auto endColumnRun = [&](int row) {
        if (columnRun < 0) return;
        surface.Damage.UnionRect(
            RECT{Band.left, Band.top + columnRun, Band.left + 1, Band.top + row});
        columnRun = -1;
    };
    surface.Damage = Before;
    for (int row = 0; row < Rows; ++row) {
        Pixel* p = surface.RawRow(Band.top + row) + Band.left;
        const Pixel* side = Side.data() + row;
        auto sidePixel = [&](size_t x) { return side[(size_t(n) - 1 - x) * size_t(Rows)]; };
        TRowRuns& runs = Runs[size_t(row)];
        // A row still waiting for the last whole fill's colour is all that colour: its runs
        // are known without reading it, and it is written only if the shifts change it, so
        // the rows of a band that no text reaches are never written at all.
        const bool waits = surface.RowWaits(Band.top + row);
        if (waits) runs = TRowRuns{width, surface.PendingColour, 0, surface.PendingColour};
        const bool rowKnown = known || waits;
        const Pixel lead = fresh > 0 ? sidePixel(0) : 0;
        size_t sideRun = 0;  // leading side columns of lead's colour
        while (sideRun < fresh && sidePixel(sideRun) == lead) ++sideRun;
        // Pixels 0..prefix stay: they were lead's colour, and become it again.
        const bool prefixStays =
            rowKnown && sideRun == fresh && runs.PrefixLength > 0 && runs.PrefixColour == lead;
        const size_t prefix = prefixStays ? std::min(runs.PrefixLength, width) : 0;
        // Pixels from suffix + n on stay: they and the pixels n left of them are of one colour.
        const size_t suffix = rowKnown ? std::min(runs.SuffixStart, width) : width;
        // A waiting row that stays all its colour stays waiting; any other is read below.
        if (waits && !(prefixStays && prefix == width))
            surface.WritePending(Band.top + row, Band.top + row + 1);

        // The known runs are exact, so where they end is where the row changes, and the
        // pixels there need not be read: pixel prefix was not lead's colour and becomes it,
        // and pixel suffix - 1 + n takes pixel suffix - 1, which is not the suffix's colour.
        size_t first = width;
        if (prefixStays) {
            first = prefix;  // the whole row when it was all lead's colour: it stays so
        } else {
            for (size_t x = 0; x < fresh; ++x)
                if (sidePixel(x) != p[x]) {
                    first = x;
                    break;
                }
        }
        if (first == width && !prefixStays && shifted > 0) {
            const size_t d = FirstDifference(p + n, p, shifted);
            if (d < shifted) first = size_t(n) + d;
        }
        if (first < width) {
            size_t last = first;
            const size_t limit = std::min(shifted, suffix);
            const size_t d = rowKnown && suffix >= 1 && suffix <= shifted ? suffix - 1
                             : limit > 0 ? LastDifference(p + n, p, limit)
                                         : limit;
            if (d < limit) {
                last = size_t(n) + d;
            } else {
                for (size_t x = fresh; x-- > first;)
                    if (sidePixel(x) != p[x]) {
                        last = x;
                        break;
                    }
            }
            // The band's pixels first: their sources may lie in the side columns' place.
            if (last >= size_t(n)) {
                const size_t from = std::max(first, size_t(n));
                std::memmove(p + from, p + from - n, (last + 1 - from) * sizeof(Pixel));
            }
            for (size_t x = first; x < std::min(last + 1, fresh); ++x) p[x] = sidePixel(x);
            if (first == 0 && columnRun < 0) columnRun = row;
            if (last > 0) {
                left = std::min(left, std::max(first, size_t(1)));
                right = std::max(right, last + 1);
                top = std::min(top, row);
                bottom = row + 1;
            }
        }
        if (first != 0) endColumnRun(row);
        // The runs the row now has, for the next settle.
        if (!rowKnown) {
            runs.PrefixColour = p[0];
            runs.PrefixLength = RunFromStart(p, width, p[0]);
            runs.SuffixColour = p[width - 1];
            runs.SuffixStart = width - RunFromEnd(p, width, p[width - 1]);
        } else {
            runs.PrefixColour = lead;
            runs.PrefixLength = sideRun < fresh ? sideRun
                                : prefixStays   ? std::min(prefix + n, width)
                                                : fresh;
            if (runs.SuffixStart > 0) {
                runs.SuffixStart = std::min(suffix + n, width);
            } else {
                // The row was all the suffix's colour: it now ends with that colour from
                // the last side column of another one on.
                size_t start = fresh;
                while (start > 0 && sidePixel(start - 1) == runs.SuffixColour) --start;
                runs.SuffixStart = start;
            }
        }
    }
    endColumnRun(Rows);
    RunsWrites = surface.Writes;
    RunsBand = Band;
    if (left < right)
        surface.Damage.UnionRect(
            RECT{Band.left + int(left), Band.top + top, Band.left + int(right), Band.top + bottom});
}
