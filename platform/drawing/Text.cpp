#include "platform/drawing/Text.h"

#include <algorithm>
#include <cstdint>

#include "platform/drawing/FontCatalog.h"
#include "platform/drawing/FontInstance.h"
#include "platform/drawing/TextCoverage.h"

namespace {

// The part of the cell box with its top-left corner at (x, y) that lies on the surface,
// in surface pixels; empty when none does. The box may lie anywhere, so its far edges are
// computed in 64 bits.
RECT VisibleBox(const TSurface& surface, int x, int y, SIZE size) {
    const int64_t left = std::max<int64_t>(x, 0);
    const int64_t top = std::max<int64_t>(y, 0);
    const int64_t right = std::min<int64_t>(int64_t(x) + size.cx, surface.Width());
    const int64_t bottom = std::min<int64_t>(int64_t(y) + size.cy, surface.Height());
    if (left >= right || top >= bottom) return RECT{};
    return RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

// bk + (fg - bk) * a / 255, rounded to nearest, for the two bytes of each 16-bit lane of
// 0x00FF00FF at once. A lane's sum stays below 65536, so no carry crosses lanes.
uint32_t BlendLanes(uint32_t bk, uint32_t fg, uint32_t a) {
    const uint32_t t = bk * (255 - a) + fg * a + 0x00800080u;
    return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// The pixel a glyph covering a/255 of it makes of fg over bk (x8r8g8b8, top byte 0).
Pixel Blend(Pixel bk, Pixel fg, uint32_t a) {
    constexpr uint32_t kLanes = 0x00FF00FFu;
    return BlendLanes(bk & kLanes, fg & kLanes, a) |
           (BlendLanes((bk >> 8) & kLanes, (fg >> 8) & kLanes, a) << 8);
}

// Paints the region (inside the cell box at (x, y) and on the surface) from coverage.
void Composite(TSurface& surface, const PixmanRegion& region, int x, int y,
               const TTextCoverage& coverage, Pixel bk, Pixel fg) {
    int count = 0;
    const pixman_box32_t* boxes = region.Boxes(count);
    const size_t srcStride = size_t(coverage.Width());
    const ptrdiff_t dstStride = surface.Stride();
    for (int i = 0; i < count; ++i) {
        const pixman_box32_t& b = boxes[i];
        const int64_t column = int64_t(b.x1) - x;  // cell-box column of b.x1
        const int width = b.x2 - b.x1;
        const uint8_t* src = coverage.Row(int(int64_t(b.y1) - y)) + (column - coverage.Area.left);
        Pixel* dst = surface.Row(b.y1) + b.x1;
        for (int row = b.y1; row < b.y2; ++row, src += srcStride, dst += dstStride) {
            for (int n = 0; n < width; ++n) {
                const uint32_t a = src[n];
                dst[n] = a == 0 ? bk : a == 255 ? fg : Blend(bk, fg, a);
            }
        }
    }
}

}  // namespace

namespace text {

const TFontInstance* ResolveFont(const LOGFONT& lf) {
    return &TFontCatalog::Process().Resolve(lf);
}

SIZE MeasureText(const TFontInstance& font, std::string_view s) {
    return font.Measure(s);
}

void DrawTextOpaque(TSurface& surface, const PixmanRegion& clip, int x, int y, std::string_view s,
                    const TFontInstance& font, COLORREF bk, COLORREF fg) {
    const RECT visible = VisibleBox(surface, x, y, font.Measure(s));
    if (visible.right <= visible.left) return;
    PixmanRegion region(clip);
    region.IntersectRect(visible);
    if (region.Empty()) return;
    const RECT bounds = region.Bounds();
    const RECT needed{int32_t(int64_t(bounds.left) - x), int32_t(int64_t(bounds.top) - y),
                      int32_t(int64_t(bounds.right) - x), int32_t(int64_t(bounds.bottom) - y)};
    Composite(surface, region, x, y, font.Coverage(s, needed), ToPixel(bk), ToPixel(fg));
    surface.Damage.Union(region);
}

TFontDescription DescribeFont(const TFontInstance& font) {
    return font.Describe();
}

}  // namespace text
