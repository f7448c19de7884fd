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

    const int rows = r.bottom - r.top;
    if (Count == 0) {
        if (Side.size() < size_t(rows) * MaxPending) Side.resize(size_t(rows) * MaxPending);
        Band = r;
    }
    // The new column starts as the band's leftmost column is now.
    const int column = MaxPending - 1 - Count;
    for (int row = 0; row < rows; ++row) {
        Pixel* side = SideRow(row);
        side[column] = Count == 0 ? surface.RawRow(r.top + row)[r.left] : side[column + 1];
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
    // Surface coordinates to those of the side buffer, whose column MaxPending - Count holds
    // the last shift's column.
    const int dx = MaxPending - Count - Band.left;
    const int dy = -Band.top;
    const int64_t sideX = int64_t(x) + dx;
    const int64_t sideY = int64_t(y) + dy;
    if (sideX < INT32_MIN || sideX > INT32_MAX || sideY < INT32_MIN || sideY > INT32_MAX)
        return false;

    PixmanRegion sideClip(clip);
    sideClip.Translate(dx, dy);
    TSurface side(Side.data(), MaxPending, Band.bottom - Band.top, MaxPending);
    text::DrawTextOpaque(side, sideClip, int(sideX), int(sideY), s, font, bk, fg);
    if (!side.Damage.Empty()) {
        side.Damage.Translate(-dx, -dy);
        surface.Damage.Union(side.Damage);
    }
    return true;
}

void TScrollFold::Settle(TSurface& surface) {
    if (Count == 0) return;
    const int n = Count;
    Count = 0;
    const int width = Band.right - Band.left;
    const int kept = std::max(width - n, 0);   // pixels of each row that move right by n
    const int fresh = std::min(n, width);      // side columns that land in the band
    for (int row = 0; row < Band.bottom - Band.top; ++row) {
        Pixel* dst = surface.RawRow(Band.top + row) + Band.left;
        if (kept > 0) std::memmove(dst + n, dst, size_t(kept) * sizeof(Pixel));
        std::memcpy(dst, SideRow(row) + (MaxPending - n), size_t(fresh) * sizeof(Pixel));
    }
}
