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
        Band = r;
        Rows = r.bottom - r.top;
        if (Side.size() < size_t(Rows) * MaxPending) Side.resize(size_t(Rows) * MaxPending);
        Pixel* column = SideColumn(0);
        for (int row = 0; row < Rows; ++row) column[row] = surface.RawRow(r.top + row)[r.left];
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
    const int width = Band.right - Band.left;
    const int kept = std::max(width - n, 0);  // pixels of each row that move right by n
    const int fresh = std::min(n, width);     // side columns that land in the band
    for (int row = 0; row < Rows; ++row) {
        Pixel* dst = surface.RawRow(Band.top + row) + Band.left;
        if (kept > 0) std::memmove(dst + n, dst, size_t(kept) * sizeof(Pixel));
        // The last shift's column is the leftmost.
        const Pixel* side = Side.data() + row;
        for (int x = 0; x < fresh; ++x) dst[x] = side[size_t(n - 1 - x) * size_t(Rows)];
    }
}
