/*
 * Measures strings and renders them to 8-bit coverage with one face at one cell height. Coverage
 * tries the string cache first; on a miss it measures, then renders the whole cell box for the
 * cache or just the requested part. Measuring and rendering share glyphs rasterised once per byte
 * value. The const methods fill this state without a lock, so calls on one instance must not
 * overlap between threads.
 */
#include "platform/drawing/FontInstance.h"

#include <algorithm>

namespace {

// Merges a glyph's bitmap, its top-left corner at (left, top) in cell-box pixels, into the
// part of the coverage it overlaps. Overlapping glyphs keep the larger coverage.
void MergeGlyph(TTextCoverage& coverage, const TGlyph& glyph, int64_t left, int64_t top) {
    const RECT& area = coverage.Area;
    const int64_t x0 = std::max<int64_t>(left, area.left);
    const int64_t x1 = std::min<int64_t>(left + glyph.Width, area.right);
    const int64_t y0 = std::max<int64_t>(top, area.top);
    const int64_t y1 = std::min<int64_t>(top + glyph.Rows, area.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t y = y0; y < y1; ++y) {
        // With left = -2 and area.left = 0, x0 is 0: reading starts at bitmap column 2, writing at
        // the area's column 0.
        const uint8_t* src = glyph.Alpha.data() + (y - top) * glyph.Width + (x0 - left);
        uint8_t* dst = coverage.Row(int(y)) + (x0 - area.left);
        for (int64_t x = x0; x < x1; ++x, ++src, ++dst) *dst = std::max(*dst, *src);
    }
}

}  // namespace

TFontInstance::TFontInstance(int cellHeight) : Cell(cellHeight) {}

TFontInstance::TFontInstance(TFontFace& face, TFontFace::TCellSize size, int cellHeight,
                             bool slanted)
    : Face(&face),
      Size(std::move(size.Size)),
      Cell(cellHeight),
      Ascent(size.Ascent),
      Slanted(slanted) {}

SIZE TFontInstance::Measure(std::string_view s) const {
    if (!Face) return SIZE{0, Cell};
    // A string in the coverage cache was measured when its whole box was rendered.
    if (const TTextCoverage* hit = Cache.Find(s)) return SIZE{hit->Area.right, Cell};
    int64_t width = 0;
    for (char c : s) width += Glyph(uint8_t(c)).Advance;
    // Advances that sum below zero give width 0.
    return SIZE{int32_t(std::clamp<int64_t>(width, 0, INT32_MAX)), Cell};
}

const TTextCoverage& TFontInstance::Coverage(std::string_view s, const RECT& needed) const {
    if (const TTextCoverage* hit = Cache.Find(s)) return *hit;
    const SIZE size = Measure(s);
    // At a cell height of 2048, widths up to 8192 pixels are cached.
    if (size_t(size.cx) * size_t(size.cy) <= MaxCachedCoverage) {
        return Cache.Insert(s, Render(s, RECT{0, 0, size.cx, size.cy}));
    }
    // A partial box stays out of the cache, because Measure takes a cached Area.right as the full
    // width.
    Uncached = Render(s, needed);
    return Uncached;
}

text::TFontDescription TFontInstance::Describe() const {
    if (!Face) return text::TFontDescription{"", "", false, Cell};
    return text::TFontDescription{Face->Family(), Face->Style(), Slanted, Cell};
}

const TGlyph& TFontInstance::Glyph(uint8_t byte) const {
    std::unique_ptr<TGlyph>& slot = Glyphs[byte];
    // A glyph that failed to render is kept empty and not retried.
    if (!slot) slot = std::make_unique<TGlyph>(Face->RenderGlyph(Size.get(), Slanted, byte));
    return *slot;
}

TTextCoverage TFontInstance::Render(std::string_view s, const RECT& area) const {
    TTextCoverage coverage{area, {}};
    // Glyph dereferences Face, so a faceless instance must leave here.
    if (area.right <= area.left || area.bottom <= area.top || !Face) {
        coverage.Area = RECT{};
        return coverage;
    }
    coverage.Alpha.assign(size_t(coverage.Width()) * size_t(coverage.Height()), 0);
    int64_t pen = 0;  // pixels from the cell's left edge, on the baseline
    for (char c : s) {
        const TGlyph& glyph = Glyph(uint8_t(c));
        // Top counts upwards but rows count downwards: ascent 12 and Top 9 put the bitmap's first
        // row at 3.
        MergeGlyph(coverage, glyph, pen + glyph.Left, int64_t(Ascent) - glyph.Top);
        pen += glyph.Advance;
    }
    return coverage;
}
